#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "web/testkit/response.h"

namespace web::testkit {

// RawClient is a raw HTTP/1.1 client over one TCP connection, for tests that send exactly the
// bytes they mean and need to see exactly what the server sends.
class RawClient {
 public:
  explicit RawClient(int port, std::string host = "127.0.0.1");
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  // Send writes raw bytes to the connection.
  void Send(std::string_view bytes);
  // Read reads one response; head_only for answers to HEAD. Throws on a closed connection.
  Response Read(bool head_only = false);
  // Request sends a request for the target with Host: localhost and reads the answer.
  Response Request(std::string_view method, std::string_view target,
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
Response Get(int port, std::string_view target, std::string_view extra_headers = "");

}  // namespace web::testkit
