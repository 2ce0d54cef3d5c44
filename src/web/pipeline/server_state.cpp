/*
 * Holds the process-wide settings; nothing here locks, so setters must finish before other threads
 * read.
 */
#include "web/pipeline/server_state.h"

namespace web {
namespace {

std::string& Mode() {
  // Created on first use, so start-up code in other source files can call it.
  static std::string mode = "development";
  return mode;
}

std::string& Root() {
  static std::string root;
  return root;
}

int thread_limit = 1;

}  // namespace

const std::string& ServerMode() { return Mode(); }
void SetServerMode(std::string mode) { Mode() = std::move(mode); }

const std::string& RootDir() { return Root(); }
void SetRootDir(std::string dir) { Root() = std::move(dir); }

int ThreadLimit() { return thread_limit; }
void SetThreadLimit(int limit) { thread_limit = limit; }

}  // namespace web
