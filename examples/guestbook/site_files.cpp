#include "examples/guestbook/site_files.h"

#include <filesystem>
#include <string_view>
#include <utility>

namespace guestbook {
namespace {

// The templates the pages render, which must be there even when nothing else is.
constexpr std::string_view kPageTemplates[] = {"layout", "guestbook", "entry_page", "entry",
                                               "notice"};

}  // namespace

SiteFiles::SiteFiles(const std::string& template_path, std::string upload_dir)
    : templates_((std::filesystem::path(template_path) / "guestbook").string()),
      uploads_(std::move(upload_dir)) {}

base::Result<void> SiteFiles::Prepare() {
  if (auto loaded = templates_.LoadAll(); !loaded) return loaded;
  for (std::string_view name : kPageTemplates) {
    if (auto loaded = templates_.Load(name); !loaded) return loaded;
  }
  return uploads_.Make();
}

}  // namespace guestbook
