#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "web/http/header_map.h"

namespace testing_support {

// ParsedResponse is one response as the test client read it off the wire and parsed it.
struct ParsedResponse {
  int status = 0;
  std::string reason;
  web::HeaderMap headers;
  std::string body;
  bool chunked = false;
};

// HttpClient is a raw HTTP/1.1 client over one TCP connection, for tests that need to see
// exactly what the server sends.
class HttpClient {
 public:
  explicit HttpClient(int port, std::string host = "127.0.0.1");
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Send writes raw bytes to the connection.
  void Send(std::string_view bytes);
  // Read reads one response; head_only for answers to HEAD. Throws on a closed connection.
  ParsedResponse Read(bool head_only = false);
  // Get sends a simple request for the target and reads the answer.
  ParsedResponse Request(std::string_view method, std::string_view target,
                         std::string_view extra_headers = "");
  // ReadAll reads until the server closes the connection (or the timeout) and returns the bytes.
  std::string ReadAll(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Closed reports whether the server has closed the connection (waiting up to the timeout).
  bool Closed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  int LocalPort() const;

 private:
  bool Fill();  // reads more bytes into buffer_; false on end of stream
  std::string ReadLine();

  int fd_ = -1;
  std::string buffer_;
};

// Get is a one-shot GET on a fresh connection.
ParsedResponse Get(int port, std::string_view target, std::string_view extra_headers = "");

}  // namespace testing_support
