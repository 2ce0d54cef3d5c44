#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// LinesContaining returns the lines of a log's text that contain the part, in order.
inline std::vector<std::string> LinesContaining(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace testing_support
