#include "web/diagnostics/call_stack.h"

#include <unwind.h>

namespace web {
namespace {

constexpr int kMaxFrames = 128;

struct Capture {
  std::uintptr_t pcs[kMaxFrames];
  int count = 0;
  int skip = 0;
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

}  // namespace

// Never inlined (which also keeps GCC from splitting it), so that the frames to skip are known:
// its own and its caller's. Its frame holds the buffer, so that a caller about to throw has it
// gone, with the sanitizer's guard zones around it, before the throw unwinds the stack.
[[gnu::noinline]] std::vector<std::uintptr_t> CallStack(int skip) {
  Capture capture;
  capture.skip = skip + 2;
  _Unwind_Backtrace(CaptureFrame, &capture);
  return {capture.pcs, capture.pcs + capture.count};
}

}  // namespace web
