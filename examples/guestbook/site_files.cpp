/*
 * Readies the page templates and the upload folder before requests are served. Prepare stops at
 * the first failure and returns it, so a caller that gets an error must not go on to render or
 * store.
 */
#include "examples/guestbook/site_files.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace guestbook {
namespace {

// The templates the pages render, which must be there even when nothing else is.
constexpr std::string_view kPageTemplates[] = {"layout", "guestbook", "entry_page", "entry",
                                               "notice"};

}  // namespace

SiteFiles::SiteFiles(const std::string& template_path, std::string upload_dir)
    : templates_((std::filesystem::path(template_path) / "guestbook").string()),
      upload_dir_(std::move(upload_dir)) {}

base::Result<void> SiteFiles::Prepare() {
  if (auto loaded = templates_.LoadAll(); !loaded) return loaded;
  // Asking by name makes a missing page template an error.
  for (std::string_view name : kPageTemplates) {
    if (auto loaded = templates_.Load(name); !loaded) return loaded;
  }
  if (upload_dir_.empty()) return base::Error{"UploadDir is not set", 0};
  std::error_code error;
  // A folder that already exists is no error.
  std::filesystem::create_directories(upload_dir_, error);
  if (error) return base::Error{upload_dir_ + ": " + error.message(), error.value()};
  return {};
}

}  // namespace guestbook
