#pragma once

#include <cstring>
#include <string_view>

namespace base {

// AppendTo adds the text to the end of a buffer that has size(), resize() and data() (a
// fmt::memory_buffer): inline, so that copying a literal or a short text is a few moves rather
// than the buffer's general element-by-element append. Always inlined: left to itself the
// compiler makes it a call in large callers, which then costs more than the copy.
template <class Buffer>
[[gnu::always_inline]] inline void AppendTo(Buffer& out, std::string_view text) {
  if (text.empty()) return;  // an empty view may hold no pointer at all, which memcpy refuses
  std::size_t at = out.size();
  out.resize(at + text.size());
  std::memcpy(out.data() + at, text.data(), text.size());
}

}  // namespace base
