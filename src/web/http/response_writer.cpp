/*
 * Sends part of a file through Write in blocks of up to 32 KiB, returning the bytes accepted even
 * on failure.
 */
#include "web/http/response_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace web {

std::size_t ResponseWriter::SendFile(int fd, off_t offset, std::size_t count,
                                     std::error_code& error) {
  char block[32 * 1024];
  std::size_t sent = 0;
  while (sent < count) {
    std::size_t want = std::min(sizeof block, count - sent);
    // pread leaves the descriptor's own offset alone; counting from sent means bytes Write did not
    // accept are read again.
    ssize_t n = ::pread(fd, block, want, offset + static_cast<off_t>(sent));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error.assign(errno, std::generic_category());
      return sent;
    }
    if (n == 0) {
      error = std::make_error_code(std::errc::io_error);  // the file got shorter
      return sent;
    }
    sent += Write(std::string_view(block, static_cast<std::size_t>(n)), error);
    if (error) return sent;
  }
  return sent;
}

}  // namespace web
