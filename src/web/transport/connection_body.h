#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "web/http/request.h"
#include "web/http/unread_body.h"
#include "web/transport/request_reader.h"
#include "web/transport/socket_sink.h"

namespace web {

// ConnectionBody reads the body of the current request on demand.
class ConnectionBody final : public BodySource, public UnreadBody {
 public:
  // A body no handler read is drained up to this size so the connection can be reused.
  static constexpr std::size_t kDrainLimit = 256 << 10;

  ConnectionBody(RequestReader& reader, RequestParser& parser, SocketSink& sink,
                 bool expect_continue)
      : reader_(reader), parser_(parser), sink_(sink), expect_continue_(expect_continue) {}

  bool ReadBody(std::string& out, std::size_t limit) override;
  bool ReadBodyBlocks(const std::function<bool(std::string_view)>& consume,
                      std::size_t limit) override;

  // Settle drops what is left of the body, up to kDrainLimit bytes, so that the next request can
  // be read. A longer body is left unread, and so is one the client was never asked to send
  // (Expect: 100-continue): RFC 9110 section 10.1.1 leaves that client free to send it or not,
  // so where the next request would begin cannot be known. The connection then closes.
  bool Settle() override;

 private:
  bool DropRest();
  template <class Consume>
  bool Read(std::size_t limit, Consume consume);

  RequestReader& reader_;
  RequestParser& parser_;
  SocketSink& sink_;
  bool expect_continue_;
  bool broken_ = false;  // a read failed: what is left of the body cannot be found
  bool settled_ = false;
};

}  // namespace web
