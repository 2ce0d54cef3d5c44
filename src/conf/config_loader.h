#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "conf/config.h"
#include "conf/env_overrides.h"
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
  // Why start-up must stop: the environment's error or kPortRefusal; empty when the
  // configuration was accepted. A refused configuration did not get the development
  // data-source rule applied either.
  std::string refusal;

  // Accepted reports whether start-up may go on.
  bool Accepted() const { return refusal.empty(); }
};

// LoadConfigurationFrom runs the loading sequence against directory, target and log:
// it writes "configurations init called off", decodes the first candidate under directory that
// decodes into target and writes "Loaded configuration <path>", passing silently over missing
// candidates and with one "Refused configuration <path>: <reason>" line over each candidate
// that exists but is not a regular file, cannot be read or does not decode. Then the
// environment's variables win over the file (see ApplyEnvOverrides): those applied are named on
// one line "Configuration from the environment: <names>", and a value that does not decode
// refuses the configuration with a "Refused environment: <reason>" line. Then it refuses a
// ServerPort shorter than 3 bytes by writing kPortRefusal, and otherwise, when EnvMode is
// exactly "dev", copies DbSourceDevMode into DbSource, saying so on one line when DbSource came
// from the environment: "TRELLIS_DBSOURCE is not used: EnvMode is "dev", so DbSourceDevMode is
// the data source; set TRELLIS_DBSOURCEDEVMODE to choose it".
LoadOutcome LoadConfigurationFrom(std::string_view directory, config& target,
                                  logging::LogWriter& log,
                                  const Environment& environment = ProcessEnvironment());

// LoadConfiguration fills Setting from the candidates under the working directory (taken as
// empty when it cannot be determined) and the process's environment, logging to the standard
// log. A refused configuration ends the process through logging::Panic (exit status 2).
void LoadConfiguration();

}  // namespace conf
