// The data source parser on arbitrary text: every input yields a source or an error, and an
// accepted source's database, user and password come from the text after the protocol part,
// and none of its further addresses is empty.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "orm/data_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  base::Result<orm::DataSource> parsed = orm::ParseDataSource(text);
  if (!parsed) {
    fuzz::Check(!parsed.Err().message.empty(), "error without a message");
    return 0;
  }
  const orm::DataSource& source = *parsed;
  std::size_t star = text.find('*');
  std::string_view database_part = star == std::string_view::npos ? text : text.substr(star + 1);
  std::string rebuilt = source.database + "/" + source.user + "/" + source.password;
  fuzz::Check(rebuilt == database_part, "database/user/password do not rebuild the database part");
  for (const std::string& address : source.more_addresses) {
    fuzz::Check(!address.empty(), "an addr option gave an empty address");
  }
  return 0;
}
