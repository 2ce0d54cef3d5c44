#pragma once

#include <string>
#include <string_view>

namespace logging {

// EscapedText is client-supplied text made safe for one log line: every control byte (0x00 to
// 0x1F and 0x7F) and the backslash are written as \xHH with two upper-case hexadecimal digits,
// so that a line feed or a terminal escape in a request can neither start a line of its own nor
// colour the operator's terminal, and a literal "\x0A" sent by a client reads "\x5Cx0A". Bytes
// from 0x80 up are kept, so UTF-8 stays readable. Text with nothing to escape is not copied: the
// view is the text itself. It converts to a view that lives as long as the EscapedText (and,
// when nothing was escaped, as long as the text), so it is meant as a temporary argument of a
// log call.
class EscapedText {
 public:
  explicit EscapedText(std::string_view text);
  EscapedText(const EscapedText&) = delete;
  EscapedText& operator=(const EscapedText&) = delete;

  operator std::string_view() const { return view_; }

 private:
  std::string escaped_;  // empty unless something had to be escaped
  std::string_view view_;
};

}  // namespace logging
