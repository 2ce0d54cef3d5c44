// The multipart parser on arbitrary bodies, under small limits so that each is reached: the
// outcome does not depend on how the body is split into reads; a failed parse is a 400 or a 413
// and leaves no file behind; a form's files are all in the upload directory, none longer than
// its limit, and their sizes add up to at most the body's.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/file_contents.h"
#include "fuzz/fuzz_check.h"
#include "web/toolkit/multipart_parser.h"

namespace {

constexpr std::string_view kBoundary = "XyZ";

web::MultipartOptions Options() {
  web::MultipartOptions options;
  options.max_file_size = 64;
  options.max_field_size = 64;
  options.max_request_size = 4096;
  options.max_parts = 8;
  options.max_header_size = 256;
  return options;
}

// UploadDirectory is a private directory for the run's uploads, made once.
const std::string& UploadDirectory() {
  static const std::string directory = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-uploads-XXXXXX").string();
    fuzz::Check(mkdtemp(pattern.data()) != nullptr, "no upload directory");
    return pattern;
  }();
  return directory;
}

std::size_t EntryCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(UploadDirectory())) {
    ++count;
  }
  return count;
}

// Outcome is what a parse gave, in a form two parses can be compared by.
struct Outcome {
  int code = 0;
  std::string summary;  // fields and files, with the files' contents
};

// Parse parses body fed in blocks of block_size bytes, checks the directory against the result
// and empties it again.
Outcome Parse(std::string_view body, std::size_t block_size) {
  const web::MultipartOptions options = Options();
  Outcome outcome;
  web::MultipartParser parser(kBoundary, UploadDirectory(), options);
  bool ok = true;
  for (std::size_t at = 0; ok && at < body.size(); at += block_size) {
    ok = parser.Feed(body.substr(at, block_size));
  }
  if (!ok || !parser.Finish()) {
    outcome.code = parser.Failure().code;
    fuzz::Check(outcome.code == 400 || outcome.code == 413, "a failure other than 400 or 413");
    fuzz::Check(EntryCount() == 0, "a file left behind by a failed parse");
    return outcome;
  }
  web::MultipartForm form = parser.TakeForm();
  fuzz::Check(form.fields.size() + form.files.size() <= options.max_parts, "parts over the limit");
  fuzz::Check(EntryCount() == form.files.size(), "the directory does not hold the form's files");
  std::size_t total = 0;
  for (const web::FormField& field : form.fields) {
    fuzz::Check(field.value.size() <= options.max_field_size, "a field over its limit");
    total += field.value.size();
    outcome.summary += "field " + field.name + "=" + field.value + "\n";
  }
  for (const web::UploadedFile& file : form.files) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file.path, error);
    fuzz::Check(!error && size == file.size, "a file's size on disk differs from its record");
    fuzz::Check(file.size <= options.max_file_size, "a file over its limit");
    fuzz::Check(std::filesystem::path(file.path).parent_path() == UploadDirectory(),
                "a file outside the upload directory");
    total += file.size;
    outcome.summary += "file " + file.field + ":" + file.client_name + ":" + file.content_type +
                       ":" + base::ReadFileContents(file.path).value_or("<unreadable>") + "\n";
    std::filesystem::remove(file.path, error);
  }
  fuzz::Check(total <= body.size(), "more content than body");
  return outcome;
}

}  // namespace

// The first byte chooses the size of the reads, the rest is the body.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block_size = data[0] % 16 + 1;
  std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome whole = Parse(body, body.size() + 1);
  const Outcome split = Parse(body, block_size);
  fuzz::Check(whole.code == split.code && whole.summary == split.summary,
              "the outcome depends on how the body is split into reads");
  return 0;
}
