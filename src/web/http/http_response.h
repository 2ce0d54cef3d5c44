#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <string>

#include "web/http/byte_sink.h"
#include "web/http/response_writer.h"
#include "web/http/unread_body.h"

namespace web {

// HttpResponse is the raw response of one HTTP/1.x request. It keeps the first status, freezes
// the headers when the status is written, buffers up to kBufferSize body bytes so that a short
// body gets a Content-Length and a sniffed Content-Type, and streams longer bodies (chunked for
// HTTP/1.1 when no length was set).
class HttpResponse final : public ResponseWriter {
 public:
  static constexpr std::size_t kBufferSize = 2048;
  // File bodies up to this size go out in the same write as the head.
  static constexpr std::size_t kSmallFileSize = 16 * 1024;

  // RequestInfo is what the response needs to know about its request.
  struct RequestInfo {
    bool head = false;       // a HEAD request: no body bytes are sent
    int version = 11;        // 10 or 11
    bool keep_alive = true;  // the client allows the connection to stay open
    // When set, the server is stopping once *stopping holds: a head sent then closes the
    // connection.
    const bool* stopping = nullptr;
    // When set, the part of the request's body left unread; settled as the head goes out,
    // unless the answer closes the connection anyway, so that the head can say whether the
    // connection stays open.
    UnreadBody* unread_body = nullptr;
  };

  HttpResponse(ByteSink& sink, RequestInfo request);

  HeaderMap& Headers() override;
  void WriteHeader(int status) override;
  std::size_t Write(std::string_view data, std::error_code& error) override;
  std::size_t SendFile(int fd, off_t offset, std::size_t count, std::error_code& error) override;

  // Finish completes the response after the handlers returned: an empty 200 when nothing was
  // written, the buffered head and body, or the end of a chunked body.
  void Finish();

  // CloseAfter asks for the connection to be closed after this response ("Connection: close").
  void CloseAfter() { close_after_ = true; }
  // KeepAlive reports whether the connection can serve another request after this one.
  bool KeepAlive() const { return !close_after_ && !failed_; }
  int Status() const { return status_; }
  bool HeadSent() const { return head_sent_; }

 private:
  bool BodyAllowed() const;
  // SendHead sends the status line and headers with the buffered body, or with extra_body when
  // nothing is buffered; sample is what a type is sniffed from when neither holds a byte.
  base::Result<void> SendHead(bool final, std::string_view extra_body = {},
                              std::string_view sample = {});
  bool SniffsType() const;
  // FramingFields is what the head's framing needs to know of the handlers' fields.
  struct FramingFields {
    bool transfer_encoding = false;
    bool content_type = false;
    bool content_length = false;
    bool content_encoding = false;
    bool encoded = false;  // the first Content-Encoding is not empty
    bool connection = false;
    bool connection_close = false;  // the first Connection lists "close"
    bool date = false;
  };
  FramingFields ScanFraming() const;
  std::string_view Buffered() const { return {buffer_.data(), buffer_.size()}; }
  std::size_t SendSmallFile(int fd, off_t offset, std::size_t count, std::error_code& error);
  base::Result<void> SendBody(std::string_view data);
  void Fail();

  ByteSink& sink_;
  RequestInfo request_;
  // The handlers' map. At the status its fields move to sent_, so that a reference to it kept
  // from before cannot change the head; Headers() then hands it out again as a copy of sent_.
  HeaderMap headers_;
  HeaderMap sent_;
  bool detached_ = false;
  int status_ = 0;
  bool head_sent_ = false;
  bool chunked_ = false;
  bool close_after_ = false;
  bool failed_ = false;
  std::int64_t declared_length_ = -1;  // a Content-Length set by the handlers
  std::int64_t body_written_ = 0;
  // The body until it outgrows kBufferSize or the answer ends. Short bodies are held in the
  // response itself; the response lives on the connection's stack, whose pages stay with the
  // connection while it is idle, so the room is kept small.
  static constexpr std::size_t kInlineBody = 256;
  fmt::basic_memory_buffer<char, kInlineBody> buffer_;
};

}  // namespace web
