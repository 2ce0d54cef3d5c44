// The path cleaning and opening rule on arbitrary names: a cleaned path cleans to itself, the
// path opened for a name always lies inside the directory (checked on the path the kernel
// opened), and the static file step never answers with a byte of a file outside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_site.h"
#include "log/server_log.h"
#include "support/response_recorder.h"
#include "web/http/request.h"
#include "web/pipeline/response_tracker.h"
#include "web/steps/files/clean_path.h"
#include "web/steps/files/static_file_handler.h"

namespace {

// The byte after the shared prefix must be a slash, so "/srv/public-old" is not inside
// "/srv/public". The directory must come without a trailing slash: with "/srv/" the byte tested
// for "/srv/a" would be "a", and the path would be refused.
bool Inside(std::string_view path, std::string_view directory) {
  return path == directory || (path.starts_with(directory) && path.size() > directory.size() &&
                               path[directory.size()] == '/');
}

bool HasDotSegment(std::string_view path) {
  // Running up to and including size() also visits the empty segment after a trailing slash. For
  // "a/.." the segments are "a" from 0 and ".." from 2; the last one ends at size(), so the next
  // start passes the end and stops the loop before substr could throw.
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(at, slash - at);
    if (segment == "." || segment == "..") return true;
    at = slash + 1;
  }
  return false;
}

// The /proc link names the file the kernel reached after following symbolic links. readlink writes
// no terminating NUL, so the string is built from the returned length.
std::string OpenedPath(int fd) {
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char target[4096];
  ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

// Only the rooted form is checked for dot and empty segments; the name as given must merely clean
// to itself the second time.
void CheckCleaning(std::string_view name) {
  std::string cleaned = web::CleanPath(name);
  fuzz::Check(web::CleanPath(cleaned) == cleaned, "cleaning a cleaned path changed it");
  std::string rooted = web::CleanPath("/" + std::string(name));
  fuzz::Check(rooted.starts_with('/'), "a rooted path lost its root");
  fuzz::Check(!HasDotSegment(rooted), "a rooted cleaned path keeps a dot segment");
  fuzz::Check(rooted.find("//") == std::string::npos, "a cleaned path keeps an empty segment");
}

void CheckOpening(std::string_view name, const std::string& directory) {
  std::optional<std::string> path = web::PathInDirectory(directory, name);
  // open() reads a C string and would stop at the NUL, opening another path than the one checked.
  if (name.find('\0') != std::string_view::npos) {
    fuzz::Check(!path, "a name with a NUL byte was accepted");
    return;
  }
  fuzz::Check(path.has_value(), "a name without a NUL byte was refused");
  fuzz::Check(Inside(*path, directory), "the path leaves the directory");
  // Dot segments in the directory's own path do not count, so only the rest is searched.
  fuzz::Check(!HasDotSegment(std::string_view(*path).substr(directory.size())),
              "the path keeps a dot segment below the directory");
  // A name that opens nothing ends the check here. For the others the text checks above cannot see
  // symbolic links, so the resolved path is compared too, which needs a directory spelled without
  // links.
  int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  std::string opened = OpenedPath(fd);
  ::close(fd);
  fuzz::Check(Inside(opened, directory), "the opened file lies outside the directory");
}

void CheckServing(std::string_view name, const fuzz::FuzzSite& site) {
  // Both statics are built from the site of the first call and reused for every later input.
  static const web::StaticFileHandler handler(site.Public());
  static logging::ServerLog log(site.QuietFd());
  for (const char* method : {"GET", "HEAD"}) {
    web::Request request;
    request.method = method;
    request.target = "/";
    request.path = name;
    testing_support::ResponseRecorder recorder;
    web::ResponseTracker response(recorder);
    web::MissedFile missed;
    handler.Serve(response, request, log, missed);
    // A redirect echoes the name, so only a secret the name did not bring along counts.
    fuzz::Check(recorder.body.find(fuzz::FuzzSite::kSecret) == std::string::npos ||
                    name.find(fuzz::FuzzSite::kSecret) != std::string_view::npos,
                "a secret file was answered");
  }
}

}  // namespace

// The fuzzer's bytes may be empty and carry no terminating NUL, hence a view with an explicit
// size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::FuzzSite& site = fuzz::FuzzSite::Get();
  std::string_view name(reinterpret_cast<const char*>(data), size);
  CheckCleaning(name);
  CheckOpening(name, site.Public());
  CheckServing(name, site);
  return 0;
}
