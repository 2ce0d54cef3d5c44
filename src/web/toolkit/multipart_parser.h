#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "web/toolkit/multipart_form.h"
#include "web/toolkit/multipart_options.h"
#include "web/toolkit/upload_file.h"

namespace web {

// MultipartParser reads a multipart/form-data body (RFC 7578, delimiters as RFC 2046 section
// 5.1.1 gives them) fed to it in pieces of any size: fields into memory, files into the upload
// directory as their bytes arrive. Lines end in CRLF only. A failure ends the parse and removes
// every file it created; so does a parser that goes away before its form was taken.
class MultipartParser {
 public:
  MultipartParser(std::string_view boundary, std::string upload_directory,
                  MultipartOptions options);

  // Feed parses the next bytes of the body; it returns false once the parse has failed.
  bool Feed(std::string_view bytes);
  // Finish ends the body; it fails a body that ends before its close delimiter.
  bool Finish();
  // Failure says why the parse failed: code 400 for a malformed body, 413 for one beyond a
  // limit, 500 for an upload file that could not be created or written.
  const base::Error& Failure() const { return failure_; }
  // TakeForm hands over the form once Finish succeeded; its files are the caller's from then.
  MultipartForm TakeForm();

 private:
  enum class State { kPreamble, kDelimiter, kHeaders, kBody, kEpilogue, kFailed };

  // Step parses what it can of input from its front and removes that; false when it needs
  // more bytes or the parse failed.
  bool Step(std::string_view& input);
  // StepContent passes the preamble or a part's content up to the next delimiter.
  bool StepContent(std::string_view& input);
  // StepDelimiter reads what follows a delimiter: "--" to close the body, or a line end.
  bool StepDelimiter(std::string_view& input);
  // StepHeaders waits for a part's whole header block, within the header limit.
  bool StepHeaders(std::string_view& input);
  // ParseHeaders reads a part's header block (its lines with their CRLFs) and begins the part.
  bool ParseHeaders(std::string_view block);
  bool HeadersTooLong();
  // Append adds content to the current field or file, within its limit.
  bool Append(std::string_view bytes);
  // EndPart adds the finished part to the form.
  void EndPart();
  // Fail ends the parse with the failure and removes the files made so far; it returns false.
  bool Fail(int code, std::string message);

  std::string delimiter_;  // CRLF "--" boundary
  std::string upload_directory_;
  MultipartOptions options_;
  State state_ = State::kPreamble;
  std::string pending_;             // bytes fed but not yet parsed
  std::size_t header_scanned_ = 0;  // bytes of pending_ known to hold no header block's end
  std::size_t received_ = 0;
  std::size_t parts_ = 0;
  base::Error failure_;

  // The part being read.
  std::string name_;
  std::optional<std::string> client_name_;  // set for a file
  std::string content_type_;
  std::string value_;
  std::size_t size_ = 0;
  std::optional<UploadFile> file_;

  MultipartForm form_;
  std::vector<UploadFile> files_;  // those of form_.files, removed unless the form is taken
};

}  // namespace web
