/*
 * Parses a multipart body piece by piece as a state machine. Feed appends bytes to pending_ and
 * runs Step until a step lacks input, so control goes from content to delimiter to headers and
 * back, until a closing delimiter leads to the epilogue. ParseHeaders sets up the current part,
 * Append fills it and EndPart moves it into form_. The caller feeds everything, then calls Finish,
 * then TakeForm; until that last call files_ owns the finished files on disk.
 */
#include "web/toolkit/multipart_parser.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "web/toolkit/multipart_header_value.h"

namespace web {
namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kDefaultFileType = "application/octet-stream";

}  // namespace

// With boundary "abc" the delimiter is seven bytes, CRLF, "--" and "abc", so the CRLF before a
// delimiter never ends up in a part's content.
MultipartParser::MultipartParser(std::string_view boundary, std::string upload_directory,
                                 MultipartOptions options)
    : delimiter_(std::string(kCrlf) + "--" + std::string(boundary)),
      upload_directory_(std::move(upload_directory)),
      options_(options),
      // The first delimiter may open the body without the CRLF that belongs to every other:
      // one is supposed before it.
      pending_(kCrlf) {}

bool MultipartParser::Feed(std::string_view bytes) {
  if (state_ == State::kFailed) return false;
  // Counted before the epilogue check below, so ignored trailing bytes still use up the request
  // limit.
  received_ += bytes.size();
  if (received_ > options_.max_request_size) {
    return Fail(413, "the multipart body is larger than " +
                         std::to_string(options_.max_request_size) + " bytes");
  }
  if (state_ == State::kEpilogue) return true;  // RFC 2046: the epilogue is to be ignored
  pending_.append(bytes);
  std::string_view input = pending_;
  while (Step(input)) {
  }
  // Fail has cleared pending_, so subtracting input's size from its size below would wrap around.
  if (state_ == State::kFailed) return false;
  // What stays is a header block not yet whole or what could begin a delimiter.
  pending_.erase(0, pending_.size() - input.size());
  return true;
}

bool MultipartParser::Finish() {
  if (state_ == State::kFailed) return false;
  if (state_ != State::kEpilogue)
    return Fail(400, "the multipart body ends before its last boundary");
  return true;
}

MultipartForm MultipartParser::TakeForm() {
  // Release comes first: clearing files_ destroys each UploadFile, which unlinks its path unless
  // released.
  for (UploadFile& file : files_) file.Release();
  files_.clear();
  return std::move(form_);
}

bool MultipartParser::Step(std::string_view& input) {
  switch (state_) {
    case State::kPreamble:
    case State::kBody:
      return StepContent(input);
    case State::kDelimiter:
      return StepDelimiter(input);
    case State::kHeaders:
      return StepHeaders(input);
    case State::kEpilogue:
      input = {};
      return false;
    case State::kFailed:
      return false;
  }
  return false;
}

bool MultipartParser::StepContent(std::string_view& input) {
  const std::size_t at = input.find(delimiter_);
  if (at == std::string_view::npos) {
    // What could be the start of a delimiter waits for the next bytes.
    const std::size_t keep = std::min(input.size(), delimiter_.size() - 1);
    // With a 7-byte delimiter and 20 bytes of input, 6 stay and 14 are passed on; in the preamble
    // those 14 are just dropped.
    const std::size_t done = input.size() - keep;
    if (state_ == State::kBody && !Append(input.substr(0, done))) return false;
    input.remove_prefix(done);
    return false;
  }
  if (state_ == State::kBody) {
    // For an empty part at is 0: Append then does nothing, and EndPart still records the part.
    if (!Append(input.substr(0, at))) return false;
    EndPart();
  }
  input.remove_prefix(at + delimiter_.size());
  state_ = State::kDelimiter;
  return true;
}

bool MultipartParser::StepDelimiter(std::string_view& input) {
  if (input.size() < 2) return false;
  if (input.starts_with("--")) {
    state_ = State::kEpilogue;
    input = {};
    return false;
  }
  // RFC 2046 section 5.1.1: transport padding (linear white space) may follow a delimiter.
  // Its length counts whether or not its end has arrived, so the outcome does not depend on
  // how the body was split into reads.
  const std::size_t end = input.find_first_not_of(base::kOws);
  const std::size_t padding = end == std::string_view::npos ? input.size() : end;
  if (padding > options_.max_header_size) {
    return Fail(413, "a multipart delimiter is padded beyond the header limit");
  }
  if (end == std::string_view::npos || end + 2 > input.size()) return false;
  if (input.substr(end, 2) != kCrlf) {
    return Fail(400, "a multipart boundary is followed by other bytes than a line end");
  }
  input.remove_prefix(end + 2);
  // Counted at the delimiter, before the part's headers are read: with a limit of 2, the third
  // opening delimiter fails. The closing one is not counted.
  if (++parts_ > options_.max_parts) {
    return Fail(
        413, "the multipart body has more than " + std::to_string(options_.max_parts) + " parts");
  }
  state_ = State::kHeaders;
  header_scanned_ = 0;
  return true;
}

bool MultipartParser::StepHeaders(std::string_view& input) {
  std::size_t block_size = 0;
  if (input.starts_with(kCrlf)) {
    // An empty block is its blank line alone; ParseHeaders then refuses it for having no field
    // name.
    block_size = 2;
  } else {
    // The block's end may straddle the bytes scanned before: look again at their last three.
    const std::size_t from = header_scanned_ < 3 ? 0 : header_scanned_ - 3;
    // After 40 bytes scanned the search restarts at 37, so an end of which three bytes were
    // already seen is found when its last one arrives.
    const std::size_t at = input.find("\r\n\r\n", from);
    if (at == std::string_view::npos) {
      header_scanned_ = input.size();
      if (input.size() > options_.max_header_size) {
        return HeadersTooLong();
      }
      return false;
    }
    block_size = at + 4;
  }
  // A block whose end was found skips the check above, so its size, blank line included, is tested
  // here.
  if (block_size > options_.max_header_size) {
    return HeadersTooLong();
  }
  // On failure ParseHeaders has set kFailed and cleared the buffer input views, so neither input
  // nor the state may be touched.
  if (!ParseHeaders(input.substr(0, block_size))) return false;
  input.remove_prefix(block_size);
  state_ = State::kBody;
  return true;
}

bool MultipartParser::HeadersTooLong() {
  return Fail(413, "a multipart part's headers are longer than " +
                       std::to_string(options_.max_header_size) + " bytes");
}

bool MultipartParser::ParseHeaders(std::string_view block) {
  std::optional<MultipartHeaderValue> disposition;
  std::optional<std::string> content_type;
  // Every line of the block ends in CRLF; the last is empty.
  while (block.size() > 2) {
    const std::size_t end = block.find(kCrlf);
    std::string_view line = block.substr(0, end);
    block.remove_prefix(end + 2);
    const std::size_t colon = line.find(':');
    std::string_view name = line.substr(0, colon);
    // No obsolete line folding, stray line breaks or NULs (RFC 5322 section 2.2).
    if (colon == std::string_view::npos || name.empty() ||
        line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos ||
        name.find_first_of(" \t") != std::string_view::npos) {
      return Fail(400, "a multipart part has a malformed header line");
    }
    std::string_view value = base::TrimOws(line.substr(colon + 1));
    if (base::EqualFold(name, "Content-Disposition")) {
      if (disposition) return Fail(400, "a multipart part has two Content-Disposition headers");
      disposition = ParseMultipartHeaderValue(value);
      if (!disposition) return Fail(400, "a multipart part has a malformed Content-Disposition");
    } else if (base::EqualFold(name, "Content-Type")) {
      if (content_type) return Fail(400, "a multipart part has two Content-Type headers");
      content_type = std::string(value);
    }
  }
  // RFC 7578 section 4.2: every part names its field in a form-data disposition.
  const std::string* field = disposition ? disposition->Parameter("name") : nullptr;
  if (disposition && disposition->value != "form-data") {
    return Fail(400, "a multipart part's disposition is not form-data");
  }
  // A part without a disposition also stops here, which makes the dereference below valid. An
  // empty quoted name passes.
  if (field == nullptr) return Fail(400, "a multipart part has no field name");
  name_ = *field;
  const std::string* filename = disposition->Parameter("filename");
  // A filename parameter, even an empty one, is what makes the part a file.
  client_name_ = filename ? std::optional<std::string>(*filename) : std::nullopt;
  content_type_ = content_type.value_or(client_name_ ? std::string(kDefaultFileType) : "");
  // EndPart moved from value_, which leaves its content unspecified until cleared.
  value_.clear();
  size_ = 0;
  if (client_name_) {
    base::Result<UploadFile> file = UploadFile::Create(upload_directory_);
    if (!file) return Fail(500, file.Err().message);
    file_.emplace(std::move(file).Value());
  }
  return true;
}

bool MultipartParser::Append(std::string_view bytes) {
  if (bytes.empty()) return true;
  if (file_) {
    // size_ never exceeds the limit, so this subtraction cannot wrap, where adding the sizes
    // might. With a limit of 10 and 8 stored, 2 more bytes pass and 3 fail.
    if (bytes.size() > options_.max_file_size - size_) {
      return Fail(413, "the file of field \"" + name_ + "\" is larger than " +
                           std::to_string(options_.max_file_size) + " bytes");
    }
    base::Result<void> written = file_->Write(bytes);
    if (!written) return Fail(500, written.Err().message);
  } else {
    if (bytes.size() > options_.max_field_size - size_) {
      return Fail(413, "the field \"" + name_ + "\" is longer than " +
                           std::to_string(options_.max_field_size) + " bytes");
    }
    value_.append(bytes);
  }
  size_ += bytes.size();
  return true;
}

void MultipartParser::EndPart() {
  if (file_) {
    // Closed now so that finished files hold no descriptors while the rest of the body is read.
    file_->Close();
    form_.files.push_back(UploadedFile{name_, *client_name_, content_type_, file_->Path(), size_});
    // Moved only after Path() was read, since a move empties the source's path. The reset matters
    // too: Append takes a set file_ to mean a file part.
    files_.push_back(std::move(*file_));
    file_.reset();
  } else {
    form_.fields.push_back(FormField{name_, std::move(value_)});
  }
}

// Dropping file_ and files_ unlinks what they own, and form_ is emptied so that no path to a
// removed file remains.
bool MultipartParser::Fail(int code, std::string message) {
  state_ = State::kFailed;
  failure_ = base::Error{std::move(message), code};
  file_.reset();
  files_.clear();
  form_ = MultipartForm();
  pending_.clear();
  return false;
}

}  // namespace web
