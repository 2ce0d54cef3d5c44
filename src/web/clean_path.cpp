#include "web/clean_path.h"

#include <vector>

namespace web {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> segments;
  std::size_t kept_dotdots = 0;  // leading ".." of a relative path, which nothing can remove
  std::size_t position = 0;
  while (position <= path.size()) {
    std::size_t slash = path.find('/', position);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view segment = path.substr(position, slash - position);
    position = slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment != "..") {
      segments.push_back(segment);
    } else if (segments.size() > kept_dotdots) {
      segments.pop_back();
    } else if (!rooted) {
      segments.push_back(segment);
      ++kept_dotdots;
    }
  }
  std::string cleaned = rooted ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) cleaned += '/';
    cleaned += segments[i];
  }
  return cleaned.empty() ? "." : cleaned;
}

std::optional<std::string> PathInDirectory(std::string_view directory, std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path(directory.empty() ? "." : directory);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path == "/") path.clear();
  std::string cleaned = CleanPath("/" + std::string(name));
  // The cleaned name is "/" alone or "/"-led segments without "." or "..", so appending it
  // can only go down from the directory.
  path += cleaned;
  return path;
}

}  // namespace web
