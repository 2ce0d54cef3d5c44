#pragma once

#include <string>

#include "base/result.h"
#include "examples/guestbook/site_files.h"
#include "orm/database_engine.h"
#include "web/pages/page.h"
#include "web/pipeline/response_tracker.h"
#include "web/pipeline/route_params.h"
#include "web/toolkit/uploaded_file.h"

namespace guestbook {

// KeepPicture checks that the uploaded file is an image by its first bytes, whatever type or
// name the client gave it, and returns the generated name it is kept under in the upload folder.
// A file of another kind is removed and fails with code 415.
base::Result<std::string> KeepPicture(const web::UploadedFile& file);

// ShowPicture answers GET /guestbook/entries/:id/picture with the entry's picture from the upload
// folder, typed by its content, or 404 when the entry has none.
void ShowPicture(web::ResponseTracker& resp, web::RouteParams& params, orm::DatabaseEngine& db,
                 const SiteFiles& files, web::Page& page);

}  // namespace guestbook
