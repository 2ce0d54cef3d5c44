#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace conf {

// TomlDateTime is a date-time in the one form the decoder accepts, YYYY-MM-DDTHH:MM:SSZ (UTC).
struct TomlDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const TomlDateTime&) const = default;
};

// TomlTable marks a top-level key that names a table ([name]) or an array of tables
// ([[name]]). Only top-level keys are ever bound, so the table's content is not kept.
struct TomlTable {
  bool is_array = false;

  bool operator==(const TomlTable&) const = default;
};

struct TomlValue;

// TomlArray holds the elements of an array value, all of one kind.
using TomlArray = std::vector<TomlValue>;

// TomlValue is one decoded value; strings hold their bytes after escape processing.
struct TomlValue {
  std::variant<std::string, int64_t, double, bool, TomlDateTime, TomlArray, TomlTable> data;

  bool operator==(const TomlValue&) const = default;
};

// TomlEntry is one top-level key with its value and the line (counting from 1) it stands on.
struct TomlEntry {
  std::string key;
  TomlValue value;
  int line = 0;

  bool operator==(const TomlEntry&) const = default;
};

// TomlDocument lists the top-level keys of a file with their values, in file order: the keys
// before the first table header, then the first name part of each table header that
// introduced a new top-level key. Each key appears once.
using TomlDocument = std::vector<TomlEntry>;

}  // namespace conf
