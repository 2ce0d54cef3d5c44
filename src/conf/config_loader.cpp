#include "conf/config_loader.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "conf/config_file.h"
#include "log/panic.h"
#include "log/standard_log.h"

namespace conf {
namespace {

// The port is kept as text; anything of 3 bytes or more passes, digits or not.
constexpr std::size_t kMinPortLength = 3;

std::string WorkingDirectory() {
  std::error_code error;
  std::filesystem::path directory = std::filesystem::current_path(error);
  return error ? std::string() : directory.string();
}

}  // namespace

LoadOutcome LoadConfigurationFrom(std::string_view directory, config& target,
                                  logging::LogWriter& log, const Environment& environment) {
  log.Print("configurations init called off");
  LoadOutcome outcome;
  for (std::string_view suffix : kCandidateSuffixes) {
    std::string path = std::string(directory) + std::string(suffix);
    if (base::Result<void> decoded = DecodeConfigFile(path, target); !decoded) {
      // The fall-through stays, but an operator must see why a file they wrote was not used.
      if (decoded.Err().code != ENOENT)
        log.Printf("Refused configuration {}", decoded.Err().message);
      continue;
    }
    log.Printf("Loaded configuration {}", path);
    outcome.loaded = std::move(path);
    break;
  }
  base::Result<std::vector<std::string>> overridden = ApplyEnvOverrides(environment, target);
  if (!overridden) {
    outcome.refusal = overridden.Err().message;
    log.Printf("Refused environment: {}", outcome.refusal);
    return outcome;
  }
  if (!overridden->empty()) {
    log.Printf("Configuration from the environment: {}", fmt::join(*overridden, ", "));
  }
  if (target.ServerPort.size() < kMinPortLength) {
    log.Print(kPortRefusal);
    outcome.refusal = kPortRefusal;
    return outcome;
  }
  if (target.EnvMode == "dev") {
    // The development source wins over every other, the environment's too; whoever set that
    // one must learn where it went and which variable does what they meant.
    const std::string source_variable = EnvVariableName("DbSource");
    if (std::find(overridden->begin(), overridden->end(), source_variable) != overridden->end()) {
      log.Printf(
          "{} is not used: EnvMode is \"dev\", so DbSourceDevMode is the data source; set {} to "
          "choose it",
          source_variable, EnvVariableName("DbSourceDevMode"));
    }
    target.DbSource = target.DbSourceDevMode;
  }
  return outcome;
}

void LoadConfiguration() {
  const std::string directory = WorkingDirectory();
  LoadOutcome outcome = LoadConfigurationFrom(directory, Setting, logging::StdLog());
  if (!outcome.Accepted()) logging::Panic(outcome.refusal);
}

}  // namespace conf
