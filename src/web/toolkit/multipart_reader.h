#pragma once

#include <string>

#include "base/result.h"
#include "web/http/request.h"
#include "web/toolkit/multipart_form.h"
#include "web/toolkit/multipart_options.h"

namespace web {

// ReadMultipartForm reads the request's multipart/form-data body as it arrives, its files into
// upload_directory, and returns the form. The error's code is the status to answer with: 415
// for a body of another media type, 400 for a malformed body or one that breaks off, 413 for
// one beyond a limit of options, 500 when an upload file cannot be written; no file is left
// behind then. The body must not have been read before.
base::Result<MultipartForm> ReadMultipartForm(Request& request, const std::string& upload_directory,
                                              const MultipartOptions& options = {});

}  // namespace web
