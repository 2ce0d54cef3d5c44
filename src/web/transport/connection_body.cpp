#include "web/transport/connection_body.h"

namespace web {

template <class Consume>
bool ConnectionBody::Read(std::size_t limit, Consume consume) {
  // After the answer's head nothing of the body is read any more: what a handler would get
  // then is not the body.
  if (broken_ || settled_) return false;
  if (expect_continue_) {
    expect_continue_ = false;
    if (!sink_.Write({"HTTP/1.1 100 Continue\r\n\r\n"})) {
      broken_ = true;
      return false;
    }
  }
  std::size_t total = 0;
  char block[16384];
  while (!parser_.is_done()) {
    auto& body = parser_.get().body();
    body.data = block;
    body.size = sizeof block;
    if (!reader_.ReadBody(parser_)) {
      broken_ = true;
      return false;
    }
    std::size_t got = sizeof block - body.size;
    if (total + got > limit) {
      consume(std::string_view(block, limit - total));
      return false;
    }
    total += got;
    // A consumer that refuses a block leaves the rest of the body unread.
    if (!consume(std::string_view(block, got))) return false;
  }
  return true;
}

bool ConnectionBody::ReadBody(std::string& out, std::size_t limit) {
  return Read(limit, [&](std::string_view block) {
    out.append(block);
    return true;
  });
}

bool ConnectionBody::ReadBodyBlocks(const std::function<bool(std::string_view)>& consume,
                                    std::size_t limit) {
  return Read(limit, consume);
}

bool ConnectionBody::Settle() {
  const bool reusable = DropRest();
  settled_ = true;
  return reusable;
}

bool ConnectionBody::DropRest() {
  if (parser_.is_done()) return !broken_;
  if (broken_ || expect_continue_) return false;
  if (auto length = parser_.content_length_remaining(); length && *length > kDrainLimit) {
    return false;
  }
  return Read(kDrainLimit, [](std::string_view) { return true; });
}

}  // namespace web
