/*
 * Lookups scan in the order the client sent, so the first match wins, and removal deletes the
 * stored files while leaving the form's own list unchanged.
 */
#include "web/toolkit/multipart_form.h"

#include <filesystem>
#include <system_error>

namespace web {

std::optional<std::string> MultipartForm::Get(std::string_view name) const {
  for (const FormField& field : fields) {
    if (field.name == name) return field.value;
  }
  return std::nullopt;
}

const UploadedFile* MultipartForm::File(std::string_view name) const {
  for (const UploadedFile& file : files) {
    if (file.field == name && file.size > 0) return &file;
  }
  return nullptr;
}

void MultipartForm::RemoveFiles(const UploadedFile* keep) const {
  for (const UploadedFile& file : files) {
    std::error_code ignored;  // a file already gone is as good as removed
    // Compared by address: keep must point into files, as File's result does, since a copy would
    // spare nothing.
    if (&file != keep) std::filesystem::remove(file.path, ignored);
  }
}

}  // namespace web
