#include "orm/duplicate_key.h"

#include <mysqld_error.h>

#include <string_view>

namespace orm {

bool IsDuplicateKey(const base::Error& error) { return error.code == ER_DUP_ENTRY; }

std::optional<DuplicateKey> AsDuplicateKey(const base::Error& error) {
  if (!IsDuplicateKey(error)) return std::nullopt;
  // "Duplicate entry 'VALUE' for key 'KEY'": the value is written as it stands, quotes and all,
  // so the key is found from the end.
  constexpr std::string_view kHead = "Duplicate entry '";
  constexpr std::string_view kMiddle = "' for key '";
  const std::string_view message = error.message;
  const std::size_t middle = message.rfind(kMiddle);
  if (!message.starts_with(kHead) || !message.ends_with('\'') || middle == std::string_view::npos ||
      middle < kHead.size()) {
    return DuplicateKey{};
  }
  const std::size_t key_start = middle + kMiddle.size();
  return DuplicateKey{
      std::string(message.substr(key_start, message.size() - 1 - key_start)),
      std::string(message.substr(kHead.size(), middle - kHead.size())),
  };
}

}  // namespace orm
