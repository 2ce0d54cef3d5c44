#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/forms/form_values.h"
#include "web/toolkit/uploaded_file.h"

namespace web {

// MultipartForm is a multipart/form-data body once read: its fields in memory and its files on
// disk, each in the order the client sent them.
struct MultipartForm {
  std::vector<FormField> fields;
  std::vector<UploadedFile> files;

  // Get returns the value of the first field of that name, or nullopt when there is none.
  std::optional<std::string> Get(std::string_view name) const;
  // File returns the first file sent for that field name that holds bytes, or nullptr: a file
  // field left empty arrives as a file of no bytes.
  const UploadedFile* File(std::string_view name) const;
  // RemoveFiles removes the form's files from the upload folder, but for keep (one of files, or
  // null): what a site does with the files it does not keep.
  void RemoveFiles(const UploadedFile* keep = nullptr) const;
};

}  // namespace web
