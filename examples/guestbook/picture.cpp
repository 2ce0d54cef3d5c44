#include "examples/guestbook/picture.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "base/file_contents.h"
#include "examples/guestbook/entry_queries.h"
#include "web/http/content_sniffer.h"

namespace guestbook {
namespace {

// IsImage tells an image by its first bytes. SVG is text to the sniffer, and so refused: it can
// carry scripts.
bool IsImage(std::string_view content_type) { return content_type.starts_with("image/"); }

// IsGeneratedName accepts only the names the upload folder gives files (hexadecimal digits), so
// that a stored name can never reach outside the folder.
bool IsGeneratedName(std::string_view name) {
  return !name.empty() &&
         name.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::string Head(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string head(web::kSniffLength, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

}  // namespace

base::Result<std::string> KeepPicture(const web::UploadedFile& file) {
  if (!IsImage(web::DetectContentType(Head(file.path)))) {
    std::error_code ignored;
    std::filesystem::remove(file.path, ignored);
    return base::Error{"The picture is not an image. Please send a PNG, JPEG, GIF or WebP file.",
                       415};
  }
  return std::filesystem::path(file.path).filename().string();
}

void ShowPicture(web::ResponseTracker& resp, web::RouteParams& params, orm::DatabaseEngine& db,
                 const SiteFiles& files, web::Page& page) {
  const std::optional<GuestbookEntry> entry = FindEntry(params, db);
  std::optional<std::string> bytes;
  if (entry && entry->Picture && IsGeneratedName(*entry->Picture)) {
    bytes = base::ReadFileContents(
        (std::filesystem::path(files.UploadDir()) / *entry->Picture).string());
  }
  const std::string_view type = bytes ? web::DetectContentType(*bytes) : "";
  if (!IsImage(type)) {
    page.Render("notice", {{"title", "No such picture"}, {"reason", "This entry has no picture."}},
                404);
    return;
  }
  // The type is the one the bytes were accepted for; browsers must not guess another.
  resp.Headers().Set("Content-Type", type);
  resp.Headers().Set("X-Content-Type-Options", "nosniff");
  resp.Headers().Set("Content-Security-Policy", "default-src 'none'; sandbox");
  resp.WriteStatus(200);
  resp.WriteBody(*bytes);
}

}  // namespace guestbook
