#include "web/diagnostics/stack_frame.h"

#include <backtrace.h>

#include <mutex>

#include "base/demangle.h"

namespace web {
namespace {

void IgnoreError(void*, const char*, int) {
  // Missing debug information only leaves frames without a file or a name.
}

backtrace_state* State() {
  // One state for the whole process: it caches the debug information it has read.
  static backtrace_state* state = backtrace_create_state(nullptr, 1, IgnoreError, nullptr);
  return state;
}

// Lookups run one at a time. The library would let threads that fail at once read the debug
// information side by side, synchronised in ways the thread sanitizer cannot see (which made
// its report path deadlock in the loader's lock); reports are rare, so waiting costs nothing.
std::mutex& LookupMutex() {
  static std::mutex mutex;
  return mutex;
}

struct Lookup {
  std::vector<StackFrame>* frames;
  std::uintptr_t pc;
};

int AddFrame(void* data, std::uintptr_t, const char* file, int line, const char* function) {
  auto& lookup = *static_cast<Lookup*>(data);
  StackFrame frame;
  frame.pc = lookup.pc;
  if (file != nullptr) {
    frame.file = file;
    frame.line = line;
  }
  if (function != nullptr) frame.function = base::Demangle(function);
  lookup.frames->push_back(std::move(frame));
  return 0;
}

void NameFromSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t,
                    std::uintptr_t) {
  if (symbol != nullptr) static_cast<StackFrame*>(data)->function = base::Demangle(symbol);
}

}  // namespace

std::vector<StackFrame> SymbolizeFrames(std::span<const std::uintptr_t> pcs) {
  std::vector<StackFrame> frames;
  std::lock_guard lock(LookupMutex());
  backtrace_state* state = State();
  for (std::uintptr_t pc : pcs) {
    std::size_t first = frames.size();
    Lookup lookup{&frames, pc};
    if (state != nullptr) backtrace_pcinfo(state, pc, AddFrame, IgnoreError, &lookup);
    if (frames.size() == first) frames.push_back(StackFrame{"", 0, pc, ""});
    // The outermost of the frames at one counter is the function the counter lies in; the symbol
    // table has its full name, where the debug information may have only the bare one.
    if (state != nullptr) backtrace_syminfo(state, pc, NameFromSymbol, IgnoreError, &frames.back());
  }
  return frames;
}

}  // namespace web
