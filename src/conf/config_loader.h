#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "conf/config.h"
#include "log/log_writer.h"

namespace conf {

// The candidate files, appended to the working directory's text as they stand and tried in
// this order.
inline constexpr std::array<std::string_view, 4> kCandidateSuffixes = {
    "/dev.ini", "/config.ini", "/conf/dev.ini", "/conf/config.ini"};

// The refusal of a configuration without a usable port, logged and then the panic message.
inline constexpr std::string_view kPortRefusal =
    "Configuration files are not loaded properly, problem in finding port to run application.";

// LoadOutcome tells what LoadConfigurationFrom did.
struct LoadOutcome {
  // The full path of the candidate that was loaded, if any was.
  std::optional<std::string> loaded;
  // Whether the port check passed; when it did not, the development data-source rule was not
  // applied either.
  bool port_accepted = false;
};

// LoadConfigurationFrom runs the loading sequence against directory, target and log:
// it writes "configurations init called off", decodes the first candidate under directory that
// decodes into target and writes "Loaded configuration <path>", passing silently over missing
// candidates and with one "Refused configuration <path>: line N: <reason>" line over each
// candidate that exists but does not decode; then it refuses a ServerPort shorter than 3 bytes by writing kPortRefusal, and
// otherwise, when EnvMode is exactly "dev", copies DbSourceDevMode into DbSource.
LoadOutcome LoadConfigurationFrom(std::string_view directory, config& target,
                                  logging::LogWriter& log);

// LoadConfiguration fills Setting from the candidates under the working directory (taken as
// empty when it cannot be determined), logging to the standard log. A configuration without a
// usable port ends the process through logging::Panic (exit status 2).
void LoadConfiguration();

}  // namespace conf
