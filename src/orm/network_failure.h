#pragma once

namespace orm {

// IsNetworkFailure says whether a client error number means the server could not be reached or
// the connection broke: the address did not resolve, the server refused or was unreachable, or
// it went away.
bool IsNetworkFailure(int code);

}  // namespace orm
