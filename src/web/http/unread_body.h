#pragma once

namespace web {

// UnreadBody is the part of a request's body that the handlers have not read, as the answer to
// the request is about to go out.
class UnreadBody {
 public:
  virtual ~UnreadBody() = default;
  // Settle is called at most once, as the head of an answer that would keep the connection open
  // goes out: it finishes with the rest of the body and reports whether the connection can serve
  // another request after the answer. The body can no longer be read after it.
  virtual bool Settle() = 0;
};

}  // namespace web
