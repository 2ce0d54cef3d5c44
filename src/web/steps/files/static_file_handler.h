#pragma once

#include <functional>
#include <string>

#include "log/server_log.h"
#include "web/http/request.h"
#include "web/pipeline/request_context.h"
#include "web/pipeline/response_tracker.h"
#include "web/steps/files/missed_file.h"

namespace web {

// StaticFileOptions tunes a StaticFileHandler.
struct StaticFileOptions {
  // URL path prefix under which the directory is served; empty serves it at the root.
  std::string PathPrefix;
  // When true, no serving line is written to the server log.
  bool SkipServeLog = false;
  // File served for a request that names a directory; empty means "index.html".
  std::string IndexName;
  // When set, its result becomes the Expires header of every answer that serves a file.
  std::function<std::string()> ExpiresFunc;
  // A name inside the directory served instead when the requested name cannot be opened.
  std::string FallbackFile;
  // Request paths beginning with it are never served.
  std::string ExcludePrefix;
};

// StaticFileHandler is the middleware step that answers GET and HEAD requests with files from
// one directory: a file (by the rules of ServeContent), a redirect to the directory form of a
// path, or nothing at all, in which case the chain goes on. It never lists a directory and
// never answers "not found" itself.
class StaticFileHandler {
 public:
  // A relative directory is taken below RootDir(); nothing is checked until requests come.
  explicit StaticFileHandler(const std::string& directory, StaticFileOptions options = {});

  // The step: answers the request from the directory, or passes. A name it finds nothing at is
  // noted in the request's MissedFile, so that a later step of the same request over the same
  // tree does not look it up again; the first step to note one keeps the note in the request's
  // registry. It never runs the rest of the chain itself.
  void operator()(RequestContext& context, ResponseTracker& response, Request& request,
                  logging::ServerLog& log) const;

  // Serve answers the request from the directory or returns without writing, trusting and
  // updating the note of what an earlier step of the request found missing.
  void Serve(ResponseTracker& response, Request& request, logging::ServerLog& log,
             MissedFile& missed) const;

  const std::string& Directory() const { return directory_; }
  const StaticFileOptions& Options() const { return options_; }

 private:
  std::string directory_;
  StaticFileOptions options_;
  std::string fallback_path_;  // the fallback page's path, made once from the options
};

}  // namespace web
