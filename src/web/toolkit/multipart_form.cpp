/*
 * Linear, case-sensitive lookups over a form's entries; the pointer File returns goes into files
 * and dies with that vector or its reallocation.
 */
#include "web/toolkit/multipart_form.h"

namespace web {

std::optional<std::string> MultipartForm::Get(std::string_view name) const {
  for (const FormField& field : fields) {
    if (field.name == name) return field.value;
  }
  return std::nullopt;
}

const UploadedFile* MultipartForm::File(std::string_view name) const {
  for (const UploadedFile& file : files) {
    if (file.field == name) return &file;
  }
  return nullptr;
}

}  // namespace web
