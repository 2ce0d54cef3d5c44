#pragma once

#include "base/result.h"
#include "orm/keyset.h"
#include "web/http/request.h"

namespace web {

// ReadKeyset returns keyset with its after and before cursors taken from the request's query
// parameters of those names, for a list shown a page at a time with db.Page: "?before=120" asks
// for the page of records below 120, "?after=120" for the page above it, neither for the first
// page. A cursor is a record id, a whole number from 1 to 9223372036854775807 in plain digits;
// anything else ("0", "+2", "1e3", an empty value), or both cursors at once, fails with code 400,
// so that a broken link shows as one rather than as the first page.
base::Result<orm::Keyset> ReadKeyset(const Request& req, orm::Keyset keyset = {});

}  // namespace web
