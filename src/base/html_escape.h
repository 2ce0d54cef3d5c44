#pragma once

#include <string>
#include <string_view>

namespace base {

// EscapeHtml writes text as HTML character data: & < > " ' become &amp; &lt; &gt; &#34; &#39;.
std::string EscapeHtml(std::string_view text);

}  // namespace base
