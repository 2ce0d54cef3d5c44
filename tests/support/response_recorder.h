#pragma once

#include <string>
#include <vector>

#include "web/http/request.h"
#include "web/http/response_writer.h"

namespace testing_support {

// ResponseRecorder is an in-memory response with the HTTP layer's rules: the first status wins,
// headers are frozen when it is written, and a body written first sends 200.
class ResponseRecorder final : public web::ResponseWriter {
 public:
  web::HeaderMap& Headers() override { return headers_; }
  void WriteHeader(int status) override;
  std::size_t Write(std::string_view data, std::error_code& error) override;

  int status = 0;               // the status sent, 0 while none
  web::HeaderMap sent_headers;  // the headers as they were when the status went out
  std::string body;
  int header_writes = 0;  // how many times WriteHeader was called

 private:
  web::HeaderMap headers_;
};

// MakeRequest builds a request for method and target ("/path?query"), the path decoded.
web::Request MakeRequest(std::string method, std::string target,
                         std::vector<std::pair<std::string, std::string>> headers = {});

}  // namespace testing_support
