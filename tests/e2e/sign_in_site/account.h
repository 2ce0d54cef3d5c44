#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "orm/table_mapping.h"

namespace sign_in_site {

// Account is one user of the sign-in site: a unique name and the stored text of a password.
struct Account {
  std::int64_t Id = 0;
  std::string Name;
  std::string PasswordHash;

  static constexpr std::string_view kRecordName = "Account";
  static constexpr auto kFields = std::tuple{
      orm::Field{"Id", &Account::Id},
      orm::Field{"Name", &Account::Name, "not null unique"},
      orm::Field{"PasswordHash", &Account::PasswordHash, "not null"},
  };
};

}  // namespace sign_in_site
