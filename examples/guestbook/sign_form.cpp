#include "examples/guestbook/sign_form.h"

#include <filesystem>
#include <system_error>

#include "web/toolkit/form_body.h"
#include "web/toolkit/multipart_reader.h"

namespace guestbook {
namespace {

// The largest urlencoded body read; anything longer cannot hold an acceptable entry.
constexpr web::ToolkitOptions kFormLimits{.body_limit = 16 * 1024};
// A multipart form holds the token, the name, the message and the picture.
constexpr web::MultipartOptions kMultipartLimits{.max_file_size = kMaxPictureSize,
                                                 .max_field_size = 16 * 1024,
                                                 .max_request_size = kMaxPictureSize + 64 * 1024,
                                                 .max_parts = 8,
                                                 .max_header_size = 8 * 1024};

SignForm FromUrlencoded(web::Request& req) {
  // A body over the limit, or cut off, may end inside a character; it is refused for its length.
  const base::Result<web::FormValues> form = web::ReadForm(req, kFormLimits);
  SignForm sign;
  sign.complete = form.Ok();
  if (form) {
    sign.author = form->Get("author").value_or("");
    sign.message = form->Get("message").value_or("");
  }
  return sign;
}

}  // namespace

base::Result<SignForm> ReadSignForm(web::Request& req, const std::string& upload_dir) {
  base::Result<web::MultipartForm> multipart =
      web::ReadMultipartForm(req, upload_dir, kMultipartLimits);
  // 415: another media type, whose body has not been read yet.
  if (!multipart && multipart.Err().code == 415) return FromUrlencoded(req);
  if (!multipart) return multipart.Err();
  SignForm form;
  form.author = multipart->Get("author").value_or("");
  form.message = multipart->Get("message").value_or("");
  for (web::UploadedFile& file : multipart->files) {
    if (file.field == "picture" && file.size > 0 && !form.picture) {
      form.picture = std::move(file);
    } else {
      std::error_code ignored;
      std::filesystem::remove(file.path, ignored);
    }
  }
  return form;
}

}  // namespace guestbook
