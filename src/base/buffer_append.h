#pragma once

#include <cstring>
#include <string_view>

namespace base {

// AppendTo adds the text to the end of a buffer that has size(), resize() and data() (a
// fmt::memory_buffer): inline, so that copying a literal or a short text is a few moves rather
// than the buffer's general element-by-element append.
template <class Buffer>
inline void AppendTo(Buffer& out, std::string_view text) {
  if (text.empty()) return;  // an empty view may hold no pointer at all, which memcpy refuses
  std::size_t at = out.size();
  out.resize(at + text.size());
  std::memcpy(out.data() + at, text.data(), text.size());
}

}  // namespace base
