// StdoutLog: the request lines our server writes, in its format, each with one write to
// standard output as soon as it is known, nothing kept in the process.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace peer_site {

class StdoutLog {
 public:
  explicit StdoutLog(std::string_view tag) : tag_(tag) {}

  // Started writes "Started METHOD PATH for ADDRESS".
  void Started(std::string_view method, std::string_view path, std::string_view address) const {
    std::string& line = Begin();
    line += "Started ";
    AppendEscaped(line, method);
    line += ' ';
    AppendEscaped(line, path);
    line += " for ";
    AppendEscaped(line, address);
    Write(line);
  }

  // Serving writes "[Static] Serving NAME" for a file about to be sent.
  void Serving(std::string_view name) const {
    std::string& line = Begin();
    line += "[Static] Serving ";
    AppendEscaped(line, name);
    Write(line);
  }

  // Completed writes "Completed STATUS REASON in DURATION".
  void Completed(int status, std::string_view reason, std::chrono::microseconds elapsed) const {
    std::string& line = Begin();
    char text[64];
    int length = std::snprintf(text, sizeof text, "Completed %d ", status);
    line.append(text, static_cast<std::size_t>(length));
    line += reason;
    line += " in ";
    AppendDuration(line, elapsed);
    Write(line);
  }

 private:
  // Each thread formats into its own buffer, so no lock is needed before the write.
  std::string& Begin() const {
    thread_local std::string line;
    line.assign(tag_);
    return line;
  }

  // One write a line: standard output is a file opened for appending, where the kernel keeps
  // every write whole and in order, so lines of different threads never mix.
  static void Write(std::string& line) {
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
      ssize_t written = ::write(1, rest.data(), rest.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // Control bytes and the backslash become \xHH, so the client's text stays on its line.
  static void AppendEscaped(std::string& line, std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    for (char c : text) {
      auto byte = static_cast<unsigned char>(c);
      if (byte >= 0x20 && byte != 0x7F && byte != '\\') {
        line += c;
        continue;
      }
      const char code[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      line.append(code, sizeof code);
    }
  }

  // The notation of our log: 850us, 1.25ms, 2.5s (the clock here counts microseconds).
  static void AppendDuration(std::string& line, std::chrono::microseconds elapsed) {
    long long us = elapsed.count();
    char text[32];
    int length;
    if (us < 1000) {
      length = std::snprintf(text, sizeof text, "%lldus", us);
    } else if (us < 1000000) {
      length = std::snprintf(text, sizeof text, "%.3gms", static_cast<double>(us) / 1e3);
    } else {
      length = std::snprintf(text, sizeof text, "%.6gs", static_cast<double>(us) / 1e6);
    }
    line.append(text, static_cast<std::size_t>(length));
  }

  std::string tag_;
};

}  // namespace peer_site
