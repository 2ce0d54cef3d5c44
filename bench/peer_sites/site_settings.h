// What the C++ benchmark sites read from their environment, as bench/peers sets it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace peer_site {

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    std::fprintf(stderr, "missing %s\n", name);
    std::exit(2);
  }
  return value;
}

struct Settings {
  int port = std::stoi(Env("PORT"));
  int threads = std::stoi(Env("THREADS"));
  std::string root = Env("ROOT");  // the run directory: public/ and static/templates/404.html
  std::string server = Env("SERVER_NAME");
  std::string tagline = Env("APP_TAGLINE");
  std::string log_path = Env("LOG_PATH");
  int rows = std::stoi(Env("ROWS"));
};

// PublicFile is the path of target's file under root/public, or "" when target could leave it.
inline std::string PublicFile(const std::string& root, const std::string& target) {
  if (target.empty() || target[0] != '/' || target.find("..") != std::string::npos) return "";
  return root + "/public" + target;
}

}  // namespace peer_site
