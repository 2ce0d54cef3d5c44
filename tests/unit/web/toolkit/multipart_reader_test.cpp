/*
 * Passes requests with an in-memory body to ReadMultipartForm and checks the resulting code, the
 * form, the files left on disk and how much of the body was read. Each table row runs twice, once
 * with the body source handing out its own small blocks and once through the block reading it
 * inherits. The source counts the bytes it hands out, which shows whether a request was refused
 * before its body was touched.
 */
#include "web/toolkit/multipart_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "upload_test_directory.h"

namespace web {
namespace {

// StringBody is a body source over a text, delivered in blocks of kBlock bytes; one that breaks
// off delivers all of the text and then fails, as a connection closed early does.
class StringBody final : public BodySource {
 public:
  // Public because the table needs it: a reader may take one block beyond max_request_size before
  // it stops, here 50 + 5 = 55 bytes.
  static constexpr std::size_t kBlock = 5;

  StringBody(std::string text, bool breaks_off, bool streams)
      : text_(std::move(text)), breaks_off_(breaks_off), streams_(streams) {}

  bool ReadBody(std::string& out, std::size_t limit) override {
    // Replaces what out held. A longer text is cut to limit bytes, and the result below is then
    // false, just as for a body that breaks off.
    out = text_.substr(0, limit);
    delivered_ = out.size();
    return text_.size() <= limit && !breaks_off_;
  }

  bool ReadBodyBlocks(const std::function<bool(std::string_view)>& consume,
                      std::size_t limit) override {
    // Without streams the base class does the block reading, so the same rows cover that path too.
    if (!streams_) return BodySource::ReadBodyBlocks(consume, limit);
    for (std::size_t at = 0; at < text_.size(); at += kBlock) {
      std::string_view block = std::string_view(text_).substr(at, kBlock);
      // As a connection does: the bytes up to the limit, then a failure.
      const bool over = delivered_ + block.size() > limit;
      block = block.substr(0, limit - delivered_);
      delivered_ += block.size();
      // A consumer that returns false ends the read at once, so Delivered shows how far it let the
      // source go.
      if (!consume(block) || over) return false;
    }
    return !breaks_off_;
  }

  std::size_t Delivered() const { return delivered_; }

 private:
  std::string text_;
  bool breaks_off_;
  bool streams_;
  std::size_t delivered_ = 0;
};

TEST(ReadMultipartForm, Table) {
  const std::string form =
      "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n"
      "--b\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.png\"\r\n"
      "Content-Type: image/png\r\n\r\n" +
      std::string(100, 'p') + "\r\n--b--\r\n";
  MultipartOptions small;
  // Less than the form, whose file alone has 100 bytes. The row that declares 51 is just over this
  // limit and expects no byte to be read.
  small.max_request_size = 50;
  struct {
    std::string name;
    std::string content_type;
    std::string content_length;  // none when empty
    bool breaks_off;
    MultipartOptions options;
    int want_code;               // 0 for a form
    std::size_t want_most_read;  // bytes the source may deliver, at most
  } cases[] = {
      {"a form", "multipart/form-data; boundary=b", "", false, {}, 0, form.size()},
      {"a form with its length",
       "multipart/form-data; boundary=b",
       std::to_string(form.size()),
       false,
       {},
       0,
       form.size()},
      {"another media type", "application/json", "", false, {}, 415, 0},
      {"no boundary", "multipart/form-data", "", false, {}, 400, 0},
      {"declared length over the limit", "multipart/form-data; boundary=b", "51", false, small, 413,
       0},
      {"body over the limit, no length", "multipart/form-data; boundary=b", "", false, small, 413,
       small.max_request_size + StringBody::kBlock},
      {"body that breaks off", "multipart/form-data; boundary=b", "", true, {}, 400, form.size()},
  };
  for (bool streams : {true, false}) {
    for (const auto& c : cases) {
      UploadTestDirectory directory;
      // Declared before the request, which is given only its address, so it outlives the request.
      StringBody body(form, c.breaks_off, streams);
      Request request;
      request.headers.Set("Content-Type", c.content_type);
      if (!c.content_length.empty()) request.headers.Set("Content-Length", c.content_length);
      request.SetBodySource(&body);
      base::Result<MultipartForm> got = ReadMultipartForm(request, directory.Path(), c.options);
      const std::string label = "ReadMultipartForm(" + c.name + (streams ? ", streamed)" : ")");
      const int code = got ? 0 : got.Err().code;
      EXPECT_EQ(code, c.want_code) << label << " = " << (got ? "a form" : got.Err().message)
                                   << "; want code " << c.want_code;
      if (streams) {
        // An upper bound, as a reader may stop earlier. It is applied to the streamed runs only.
        EXPECT_LE(body.Delivered(), c.want_most_read)
            << label << " read " << body.Delivered() << " bytes; want at most " << c.want_most_read;
      }
      if (!got) {
        EXPECT_TRUE(directory.Entries().empty()) << label << " left files behind";
        // There is no form to look into after a failure, whether or not the code was the expected
        // one.
        continue;
      }
      EXPECT_EQ(got->Get("a"), "1") << label;
      const UploadedFile* file = got->File("f");
      // The size 100 is the run of "p" alone; the CRLF before the closing delimiter must not be
      // counted.
      EXPECT_TRUE(file != nullptr && file->client_name == "x.png" &&
                  file->content_type == "image/png" && file->size == 100)
          << label << ": file f is wrong";
    }
  }
}

}  // namespace
}  // namespace web
