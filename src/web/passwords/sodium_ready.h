#pragma once

namespace web {

// SodiumReady initialises the hashing library on its first call (any thread) and reports whether
// it could; without it no salt can be drawn.
bool SodiumReady();

}  // namespace web
