#pragma once

#include <memory>

#include "base/task_wakeup.h"

namespace web {

// MakeFiberWakeup is a base::TaskWakeupMaker: inside a connection's fiber it makes a wakeup
// that suspends only the fiber and is signalled by a task posted to the fiber's own thread, so
// a wake-up on the same thread costs no system call; elsewhere it makes none.
std::unique_ptr<base::TaskWakeup> MakeFiberWakeup();

}  // namespace web
