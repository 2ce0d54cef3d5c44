#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "base/result.h"

namespace web {

// RequestRefused is what a handler throws to refuse a request whose input it cannot take (a
// body over its limit, a malformed cursor). PanicRecovery answers it with the status and the
// message, as {"error": message} to a client that sent or accepts JSON and as a line of plain
// text otherwise, and reports nothing: the fault is the client's.
class RequestRefused : public std::runtime_error {
 public:
  RequestRefused(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int Status() const { return status_; }

 private:
  int status_;
};

// OrRefuse is the value of a result whose error's code is the status to answer, as those of
// ReadForm, ReadJson, ReadMultipartForm and ReadKeyset are, or ends the request: a client error
// (4xx) is thrown as RequestRefused, any other as std::runtime_error, a fault that the recovery
// step reports and answers with 500, so that a server's own reason (an upload folder's path, the
// system's words) reaches only the log.
//   const web::FormValues form = web::OrRefuse(web::ReadForm(req));
template <class T>
T OrRefuse(base::Result<T> result) {
  if (result) return std::move(result).Value();
  const base::Error& error = result.Err();
  if (error.code >= 400 && error.code <= 499) throw RequestRefused(error.code, error.message);
  throw std::runtime_error(error.message);
}

}  // namespace web
