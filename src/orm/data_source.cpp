/*
 * Turns a data source string into a DataSource, starting from the struct's defaults so that a
 * protocol part the text leaves out keeps them. ParseDataSource cuts off what stands before the
 * first "*" and hands it to ParseProtocolPart, which gives each option to ApplyOption; the rest is
 * split into database, user and password. The first error ends the parse and is returned, and the
 * half-filled source is dropped.
 */
#include "orm/data_source.h"

#include <charconv>
#include <utility>

#include "orm/duration.h"

namespace orm {
namespace {

// ApplyOption sets one "KEY[=VALUE]" option; a key without "=" has the value "true", except
// "addr", which adds an address and so needs one.
base::Result<void> ApplyOption(std::string_view option, DataSource& source) {
  std::string_view key = option;
  std::string_view value = "true";
  const std::size_t equals = option.find('=');
  if (equals != std::string_view::npos) {
    key = option.substr(0, equals);
    value = option.substr(equals + 1);
  }
  if (key == "addr") {
    if (equals == std::string_view::npos || value.empty()) {
      return base::Error{"Missing address in option addr"};
    }
    source.more_addresses.emplace_back(value);
    return {};
  }
  if (key == "laddr") {
    source.local_address = value;
    return {};
  }
  if (key == "timeout" || key == "readTimeout" || key == "writeTimeout") {
    base::Result<std::chrono::nanoseconds> timeout = ParseDuration(value);
    if (!timeout) return timeout.Err();
    if (key == "timeout") {
      source.timeout = *timeout;
    } else {
      (key == "readTimeout" ? source.read_timeout : source.write_timeout) = *timeout;
    }
    return {};
  }
  if (key == "syncWait") {
    // A bare "syncWait" asks for causal reads, the usual need.
    int bits = 1;
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), bits);
    // For a bare "syncWait" the text "true" holds no digits, so from_chars fails and leaves bits
    // at 1. For other values the end check refuses trailing text: "3x" stops before the "x".
    if (value != "true" &&
        (failure != std::errc() || end != value.data() + value.size() || bits < 0 || bits > 15)) {
      return base::Error{"Option syncWait takes a number from 0 to 15: " + std::string(value)};
    }
    source.sync_wait = bits;
    return {};
  }
  return base::Error{"Unknown option: " + std::string(key)};
}

base::Result<void> ParseProtocolPart(std::string_view part, DataSource& source) {
  // Only the first colon separates: "tcp:db1:3306" gives protocol "tcp" and address "db1:3306".
  const std::size_t colon = part.find(':');
  if (colon == std::string_view::npos) return base::Error{"Wrong protocol part of URI"};
  source.protocol = part.substr(0, colon);
  std::string_view rest = part.substr(colon + 1);
  std::size_t comma = rest.find(',');
  source.address = rest.substr(0, comma);
  // Without a further comma, comma is npos and substr takes all that is left, so the last option
  // needs no case of its own.
  while (comma != std::string_view::npos) {
    rest.remove_prefix(comma + 1);
    comma = rest.find(',');
    if (base::Result<void> applied = ApplyOption(rest.substr(0, comma), source); !applied) {
      return applied;
    }
  }
  return {};
}

}  // namespace

base::Result<DataSource> ParseDataSource(std::string_view text) {
  DataSource source;
  std::string_view database_part = text;
  if (const std::size_t star = text.find('*'); star != std::string_view::npos) {
    if (base::Result<void> parsed = ParseProtocolPart(text.substr(0, star), source); !parsed) {
      return std::move(parsed).Err();
    }
    database_part = text.substr(star + 1);
  }
  const std::size_t first = database_part.find('/');
  if (first == std::string_view::npos) return base::Error{"Wrong database part of URI"};
  const std::size_t second = database_part.find('/', first + 1);
  if (second == std::string_view::npos) return base::Error{"Wrong database part of URI"};
  source.database = database_part.substr(0, first);
  source.user = database_part.substr(first + 1, second - first - 1);
  // Only the first two slashes separate, so the password may hold more: "shop/ann/a/b" gives the
  // password "a/b".
  source.password = database_part.substr(second + 1);
  return source;
}

}  // namespace orm
