#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "web/http/request.h"
#include "web/toolkit/uploaded_file.h"

namespace guestbook {

// SignForm is what a visitor sent to sign the guestbook: a multipart/form-data form, as the
// guestbook's page posts it, or an application/x-www-form-urlencoded one from a client without
// a file.
struct SignForm {
  std::string author;
  std::string message;
  // complete is false for an urlencoded body over the limit or cut off, which cannot hold an
  // acceptable entry.
  bool complete = true;
  // picture is the file of the field "picture" when it holds bytes, in the upload folder under a
  // generated name; the caller keeps or removes it. Every other file sent is removed.
  std::optional<web::UploadedFile> picture;
};

// kMaxPictureSize is the largest picture accepted, in bytes; a larger one is refused with 413.
inline constexpr std::size_t kMaxPictureSize = 2 << 20;

// ReadSignForm reads the form. A multipart body that is refused fails with the status to answer
// as the error's code: 400 when malformed, 413 beyond a limit, 500 when the upload folder cannot
// be written.
base::Result<SignForm> ReadSignForm(web::Request& req, const std::string& upload_dir);

}  // namespace guestbook
