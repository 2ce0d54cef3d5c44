#include "web/diagnostics/exception_trace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <unwind.h>

#include <cstring>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace web {
namespace {

// Deeper stacks keep their innermost frames.
constexpr int kMaxFrames = 128;

using Destructor = void (*)(void*);
using ThrowFunction = void (*)(void*, std::type_info*, Destructor);

// Trace is what is kept for one live exception object: its throw site and the destructor the
// runtime was given for it.
struct Trace {
  std::vector<std::uintptr_t> pcs;
  Destructor destructor;
};

// TraceTable holds the traces of the exception objects alive now, keyed by object address. Keying
// by object (not by thread) keeps a trace with its exception while other exceptions are thrown and
// caught in a handler, and while an exception_ptr carries it to another thread or coroutine.
class TraceTable {
 public:
  void Insert(void* object, Trace trace) {
    std::lock_guard lock(mutex_);
    traces_.insert_or_assign(object, std::move(trace));
  }

  std::vector<std::uintptr_t> Find(void* object) {
    std::lock_guard lock(mutex_);
    auto found = traces_.find(object);
    return found == traces_.end() ? std::vector<std::uintptr_t>{} : found->second.pcs;
  }

  // Erase forgets the object and returns the destructor recorded for it.
  Destructor Erase(void* object) {
    std::lock_guard lock(mutex_);
    auto found = traces_.find(object);
    if (found == traces_.end()) return nullptr;
    Destructor destructor = found->second.destructor;
    traces_.erase(found);
    return destructor;
  }

 private:
  std::mutex mutex_;
  std::unordered_map<void*, Trace> traces_;
};

TraceTable& Traces() {
  // Never destroyed: exceptions are thrown and freed during static destruction too.
  static TraceTable* traces = new TraceTable;
  return *traces;
}

// DestroyTraced is handed to the runtime as the destructor of every traced exception object; the
// runtime calls it once, when the last reference to the object goes.
void DestroyTraced(void* object) {
  Destructor destructor = Traces().Erase(object);
  if (destructor != nullptr) destructor(object);
}

struct Capture {
  std::uintptr_t pcs[kMaxFrames];
  int count = 0;
  int skip = 2;  // the frames of RecordThrowSite and __cxa_throw below
};

_Unwind_Reason_Code CaptureFrame(_Unwind_Context* context, void* argument) {
  auto& capture = *static_cast<Capture*>(argument);
  if (capture.skip > 0) {
    --capture.skip;
    return _URC_NO_REASON;
  }
  int before_instruction = 0;
  std::uintptr_t pc = _Unwind_GetIPInfo(context, &before_instruction);
  if (pc == 0) return _URC_END_OF_STACK;
  // A return address points after its call; the call itself ends one byte earlier. A signal
  // frame's address is already the interrupted instruction.
  if (before_instruction == 0) --pc;
  capture.pcs[capture.count++] = pc;
  return capture.count == kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

ThrowFunction NextThrow() {
  static ThrowFunction next = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return next;
}

// RecordThrowSite records the call stack of a throw for the object and returns the destructor to
// hand to the runtime. It is a function of its own, never inlined (which also keeps GCC from
// splitting it), so that the frames to skip are known, and so that its frame, with the sanitizer's
// guard zones around the buffer, is gone before the throw unwinds the stack.
[[gnu::noinline]] Destructor RecordThrowSite(void* object, Destructor destructor) {
  Capture capture;
  _Unwind_Backtrace(CaptureFrame, &capture);
  try {
    Traces().Insert(object, {{capture.pcs, capture.pcs + capture.count}, destructor});
    return DestroyTraced;
  } catch (...) {
    return destructor;  // out of memory: the exception goes on without a trace
  }
}

// Set while a throw is being recorded, so that a failure inside the recording (memory running
// out) is thrown untraced instead of recursing.
thread_local bool recording = false;

}  // namespace

std::vector<std::uintptr_t> ThrowSiteOf(const std::exception_ptr& failure) {
  // libstdc++'s exception_ptr is the address of the thrown object and nothing else.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  void* object = nullptr;
  std::memcpy(&object, static_cast<const void*>(&failure), sizeof object);
  if (object == nullptr) return {};
  return Traces().Find(object);
}

}  // namespace web

extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  if (!web::recording) {
    web::recording = true;
    destructor = web::RecordThrowSite(object, destructor);
    web::recording = false;
  }
  web::NextThrow()(object, type, destructor);
  __builtin_unreachable();
}
