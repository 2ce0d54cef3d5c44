/*
 * Lets tests run HTTP code without a socket: a request is built from plain strings, and the
 * response is collected in memory for inspection.
 */
#include "support/response_recorder.h"

#include <boost/url/pct_string_view.hpp>

namespace testing_support {

void ResponseRecorder::WriteHeader(int code) {
  // Counted before the check below, so a second call changes neither status nor headers yet still
  // shows.
  ++header_writes;
  if (status != 0) return;
  status = code;
  sent_headers = headers_;
}

std::size_t ResponseRecorder::Write(std::string_view data, std::error_code&) {
  if (status == 0) WriteHeader(200);
  body.append(data);
  return data.size();
}

web::Request MakeRequest(std::string method, std::string target,
                         std::vector<std::pair<std::string, std::string>> headers) {
  web::Request request;
  request.method = std::move(method);
  request.target = target;
  std::string_view path = target;
  // The first question mark splits the target: "/a?b?c" gives path "/a" and query "b?c", which
  // stays undecoded.
  if (auto q = target.find('?'); q != std::string::npos) {
    request.raw_query = target.substr(q + 1);
    path = std::string_view(target).substr(0, q);
  }
  request.path = boost::urls::pct_string_view(path).decode();
  for (auto& [name, value] : headers) request.headers.Add(name, value);
  request.remote_addr = "192.0.2.1:1234";
  return request;
}

}  // namespace testing_support
