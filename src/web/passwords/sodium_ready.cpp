#include "web/passwords/sodium_ready.h"

#include <sodium.h>

namespace web {

bool SodiumReady() {
  // 0: initialised now, 1: already; -1 only when the system offers no random source.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace web
