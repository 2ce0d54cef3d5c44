// Linking the capture is what opts a program in: its stack listings use the recorded throw
// sites from before main on. Apart from the interposer, whose file must not see the throw
// expressions of the listing's headers.
#include "web/diagnostics/stack_listing.h"
#include "web/diagnostics/throw_site/exception_trace.h"

namespace web {
namespace {

[[maybe_unused]] const bool installed = (UseThrowSites(&ThrowSiteOf), true);

}  // namespace
}  // namespace web
