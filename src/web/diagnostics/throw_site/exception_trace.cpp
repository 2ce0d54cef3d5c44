#include "web/diagnostics/throw_site/exception_trace.h"

// Declares __cxa_throw as the runtime does, before a throw expression in a header declares it
// otherwise; for that reason too this file includes no header with one (<optional> among them).
#include <cxxabi.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "web/diagnostics/call_stack.h"

// Which object an exception_ptr refers to has no standard or ABI interface; libstdc++'s
// exception_ptr is that object's address and nothing else, and this is the one place that
// relies on it.
#ifndef __GLIBCXX__
#error "the throw-site capture reads libstdc++'s exception_ptr"
#endif

namespace web {
namespace {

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

ThrowFunction NextThrow() {
  static ThrowFunction next = reinterpret_cast<ThrowFunction>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return next;
}

// RecordThrowSite records the call stack of a throw for the object and returns the destructor to
// hand to the runtime. Never inlined, so that the frames to skip are known: its own and
// __cxa_throw's.
[[gnu::noinline]] Destructor RecordThrowSite(void* object, Destructor destructor) {
  try {
    Traces().Insert(object, {CallStack(1), destructor});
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
