#pragma once

#include <string>
#include <string_view>

#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"

namespace web {

// ServeUpload answers a GET or HEAD with a file the upload reader stored, by the generated name
// it gave the file (the name in UploadedFile::path, which a site keeps in its record). The type
// is sniffed from the file's bytes, and "X-Content-Type-Options: nosniff" and a sandboxing
// Content-Security-Policy keep browsers from taking it for anything else or running a script in
// it; ranges and If-Modified-Since are answered as for static files. It writes nothing and
// returns false when the name is not one the reader gives (hexadecimal digits only, so that a
// stored name cannot reach outside the folder) or no regular file has it: the site answers 404.
bool ServeUpload(ResponseTracker& resp, const Request& req, const std::string& upload_dir,
                 std::string_view name);

}  // namespace web
