#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace web {

// StackFrame is one frame of a call stack: its program counter, the source position of that
// counter and the function it lies in.
struct StackFrame {
  std::string file;  // the source path as recorded at build time; empty when unknown
  int line = 0;      // 0 when unknown
  std::uintptr_t pc = 0;
  std::string function;  // the demangled full name; empty when unknown
};

// SymbolizeFrames looks up the source position and function of each program counter, innermost
// first. A counter inside code that the compiler inlined gives one frame per inlined call, the
// innermost first, all with the same counter. Code without debug information gives a frame with
// no file, named from the symbol table if it can be.
std::vector<StackFrame> SymbolizeFrames(std::span<const std::uintptr_t> pcs);

}  // namespace web
