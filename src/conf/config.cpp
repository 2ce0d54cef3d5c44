#include "conf/config.h"

namespace conf {

config Setting;

}  // namespace conf
