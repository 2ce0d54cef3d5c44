#pragma once

#include "log/log_writer.h"

namespace logging {

// StandardLog is the process-wide log on standard error: every message starts with the local
// date and time as "YYYY/MM/DD HH:MM:SS ".
class StandardLog final : public LogWriter {
 public:
  explicit StandardLog(int fd = 2) : LogWriter(fd) {}

 protected:
  void AppendPrefix(fmt::memory_buffer& buffer) const override;
};

// StdLog is the standard log of the process; it exists before main runs.
StandardLog& StdLog();

}  // namespace logging
