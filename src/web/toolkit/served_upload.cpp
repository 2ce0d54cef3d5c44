/*
 * Serves a stored upload through one descriptor: the name is checked before it joins a path, and
 * fstat reads that open descriptor, so the entry checked is the one sent.
 */
#include "web/toolkit/served_upload.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "base/unique_fd.h"
#include "web/steps/files/serve_content.h"

namespace web {

bool ServeUpload(ResponseTracker& resp, const Request& req, const std::string& upload_dir,
                 std::string_view name) {
  // Lower case only: "3fa9" passes, while "3FA9" and "../x" return false before anything is
  // opened.
  if (name.empty() || name.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return false;
  }
  const std::string path = upload_dir + "/" + std::string(name);
  // O_NONBLOCK: a FIFO put in the file's place cannot hold the serving thread.
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  resp.Headers().Set("X-Content-Type-Options", "nosniff");
  resp.Headers().Set("Content-Security-Policy", "default-src 'none'; sandbox");
  ServeContent(resp, req, ServedFile{fd.Get(), name, info.st_size, info.st_mtime});
  return true;
}

}  // namespace web
