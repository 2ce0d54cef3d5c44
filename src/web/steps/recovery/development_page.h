#pragma once

#include <span>
#include <string>
#include <string_view>

#include "web/diagnostics/stack_listing.h"

namespace web {

// DevelopmentPage is the failure page of the development mode: the message as the title and in
// bold, then the listing of the frames. The listing block's text is the listing exactly, as the
// log has it. When some frame is the site's (see IsLibraryFrame), the site's frames are shown in
// bold and each run of library frames is folded under a label "N library frames", so that the
// site's failing line is what a reader sees first; without a frame of the site nothing is
// folded. Message and listing are HTML-escaped.
std::string DevelopmentPage(std::string_view message, std::span<const ListedFrame> frames);

}  // namespace web
