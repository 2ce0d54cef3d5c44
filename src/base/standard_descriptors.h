#pragma once

namespace base {

// OpenClosedStandardDescriptors opens /dev/null on each of descriptors 0, 1 and 2 that the
// process was started without (`trellis >&-`). Called before anything else opens a descriptor:
// otherwise the first socket opened would take the number, and log lines meant for standard
// output or standard error would be written into a database connection or a client's answer.
void OpenClosedStandardDescriptors();

}  // namespace base
