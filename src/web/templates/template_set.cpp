#include "web/templates/template_set.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>
#include <vector>

#include "web/pipeline/server_state.h"
#include "web/templates/template_context.h"
#include "web/templates/template_data.h"
#include "web/templates/template_error.h"
#include "web/templates/template_file.h"

namespace web {
namespace {

constexpr std::string_view kExtension = ".html";

// IsTemplateName accepts slash-separated names whose parts are neither empty, "." nor "..", so
// that a name never leaves the directory.
bool IsTemplateName(std::string_view name) {
  // A NUL byte would end the path early where stat takes it as a C string.
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  for (std::size_t start = 0;;) {
    // For the last part find gives npos, which min turns into the name's end. "a/" thus leaves an
    // empty last part and is refused.
    std::size_t end = std::min(name.find('/', start), name.size());
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

}  // namespace

TemplateSet::TemplateSet(std::string directory) : directory_(std::move(directory)) {}

base::Result<void> TemplateSet::Load(std::string_view name) {
  auto file = Fetch(name);
  if (!file) return std::move(file).Err();
  return {};
}

base::Result<void> TemplateSet::LoadAll() {
  std::error_code error;
  std::filesystem::recursive_directory_iterator entries(directory_, error);
  if (error) return base::Error{fmt::format("{}: {}", directory_, error.message()), error.value()};
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    const std::filesystem::path& path = entry.path();
    if (!entry.is_regular_file(error) || path.extension() != kExtension) continue;
    // With the directory "templates", the file "templates/mail/new.html" gets the name "mail/new",
    // the form Fetch expects.
    std::filesystem::path relative = path.lexically_relative(directory_);
    names.push_back(relative.replace_extension().generic_string());
  }
  // Directory iteration has no fixed order; sorting makes the same failure come first on every
  // run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (auto loaded = Load(name); !loaded) return loaded;
  }
  return {};
}

std::string TemplateSet::Render(std::string_view name, const nlohmann::json& values) const {
  std::shared_ptr<const TemplateFile> file = File(name);
  kainjow::mustache::data data = TemplateData(values);
  // The context is given a pointer to data, so data must outlive the rendering.
  TemplateContext context(*this, file, &data);
  return file->Render(context);
}

std::shared_ptr<const TemplateFile> TemplateSet::File(std::string_view name) const {
  auto file = Fetch(name);
  if (!file) throw TemplateError(file.Err().message);
  return std::move(file).Value();
}

base::Result<std::shared_ptr<const TemplateFile>> TemplateSet::Fetch(std::string_view name) const {
  if (!IsTemplateName(name)) {
    return base::Error{fmt::format("{}: not a template name: \"{}\"", directory_, name)};
  }
  std::string key(name);
  std::string path = fmt::format("{}/{}{}", directory_, name, kExtension);
  {
    std::shared_lock lock(mutex_);
    auto found = files_.find(key);
    if (found != files_.end()) {
      if (ServerMode() != "development") return found->second;
      struct stat status {};
      // A file that cannot be examined falls through to the read below, whose error is returned
      // while the old entry stays in the map.
      if (::stat(path.c_str(), &status) == 0 && found->second->IsCurrent(status)) {
        return found->second;
      }
    }
  }
  // No lock is held during the read, so two threads may read the same file and the later one to
  // store it wins. A rendering that holds the replaced file keeps it alive through its shared
  // pointer.
  auto file = ReadTemplateFile(path);
  if (!file) return file;
  std::unique_lock lock(mutex_);
  files_[key] = *file;
  return file;
}

}  // namespace web
