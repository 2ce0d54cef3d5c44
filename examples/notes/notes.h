#pragma once

#include "server/site_toolkit.h"

namespace notes {

// AddAccounts adds the accounts' table, sign-up and sign-in (GET and POST of /signup and
// /signin) and sign-out (POST /signout).
void AddAccounts(server::Site& site);

// AddNotes adds the notes' table and the signed-in user's notes: GET /notes (a page of them and
// the form for a new one), POST /notes (a new one with an optional image), GET /images/:name
// (their images), and as JSON, GET /api/notes (the same page) and POST /api/notes.
void AddNotes(server::Site& site);

}  // namespace notes
