#include "web/templates/template_file.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/file_contents.h"

namespace web {
namespace {

constexpr std::string_view kPositionSuffix = " at ";
constexpr std::string_view kSetDelimiter = "{{=";

std::size_t LineAt(std::string_view text, std::size_t offset) {
  std::string_view before = text.substr(0, offset);
  return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
}

base::Error ErrorAt(const std::string& path, std::string_view text, std::size_t offset,
                    std::string_view message) {
  return base::Error{fmt::format("{}:{}: {}", path, LineAt(text, offset), message)};
}

// SyntaxError names the file and the line of a parse failure. The library reports the byte
// offset of the failing tag at the end of its message ("Unclosed tag at 42").
base::Error SyntaxError(const std::string& path, std::string_view text, std::string_view message) {
  std::size_t at = message.rfind(kPositionSuffix);
  if (at == std::string_view::npos) return ErrorAt(path, text, 0, message);
  std::string_view digits = message.substr(at + kPositionSuffix.size());
  std::size_t offset = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), offset);
  if (error != std::errc() || end != digits.data() + digits.size()) {
    return ErrorAt(path, text, 0, message);
  }
  return ErrorAt(path, text, offset, message.substr(0, at));
}

}  // namespace

TemplateFile::TemplateFile(std::string path, std::string text, const struct stat& status)
    : path_(std::move(path)),
      text_(std::move(text)),
      as_partial_(text_ + "{{" + std::string(kPartialEnd) + "}}"),
      parsed_(text_),
      modified_(status.st_mtim),
      size_(status.st_size) {}

std::string TemplateFile::Render(kainjow::mustache::basic_context<std::string>& context) const {
  return parsed_.render(context);
}

bool TemplateFile::IsCurrent(const struct stat& status) const {
  return status.st_size == size_ && status.st_mtim.tv_sec == modified_.tv_sec &&
         status.st_mtim.tv_nsec == modified_.tv_nsec;
}

base::Result<std::shared_ptr<const TemplateFile>> ReadTemplateFile(const std::string& path) {
  // The status is taken before the read, so that a write between the two is seen as a change
  // at the next look.
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    int code = errno;
    return base::Error{fmt::format("{}: {}", path, std::strerror(code)), code};
  }
  base::Result<std::string> text = base::ReadRegularFile(path);
  if (!text) {
    int code = text.Err().code;
    return base::Error{fmt::format("{}: {}", path, std::strerror(code)), code};
  }
  // A partial is ended by a tag in the default delimiters, so templates keep to them.
  if (std::size_t at = text->find(kSetDelimiter); at != std::string::npos) {
    return ErrorAt(path, *text, at, "set-delimiter tags are not supported");
  }
  auto file = std::make_shared<TemplateFile>(path, std::move(*text), status);
  if (!file->parsed_.is_valid()) {
    return SyntaxError(path, file->text_, file->parsed_.error_message());
  }
  // The partial's ending tag must not join the text's last characters into another tag.
  kainjow::mustache::mustache as_partial(file->as_partial_.string_value());
  if (!as_partial.is_valid()) {
    return SyntaxError(path, file->text_, as_partial.error_message());
  }
  return std::shared_ptr<const TemplateFile>(std::move(file));
}

}  // namespace web
