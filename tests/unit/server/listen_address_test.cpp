/*
 * Checks ListenAddress, which joins a configured address and a port into the text to listen on, or
 * returns an error if the address is not a plain numeric one.
 */
#include "server/listen_address.h"

#include <gtest/gtest.h>

#include <string>

namespace server {
namespace {

// IPv6 addresses gain brackets, since their own colons would run into the port. Shorthand such as
// "127.1", zone suffixes and surrounding blanks are refused. The case with a NUL byte passes its
// length, 9 + 1 + 4 = 14, because the literal would otherwise end at a valid address.
TEST(ListenAddress, NumericAddressesOnly) {
  struct {
    std::string address;
    std::string want;  // empty: refused
  } cases[] = {
      // No address keeps the listening address of a server without the key: every address.
      {"", ":8080"},
      {"127.0.0.1", "127.0.0.1:8080"},
      {"0.0.0.0", "0.0.0.0:8080"},
      {"10.1.2.3", "10.1.2.3:8080"},
      {"::1", "[::1]:8080"},
      {"::", "[::]:8080"},
      {"fd00::1:2", "[fd00::1:2]:8080"},
      {"::ffff:127.0.0.1", "[::ffff:127.0.0.1]:8080"},
      {"localhost", ""},
      {"example.com", ""},
      {"127.1", ""},
      {"127.0.0.256", ""},
      {" 127.0.0.1", ""},
      {"127.0.0.1 ", ""},
      {"127.0.0.1:8080", ""},
      {"[::1]", ""},
      {"fe80::1%lo", ""},
      {std::string("127.0.0.1\0evil", 14), ""},
      {"\xFF\xFE", ""},
      {std::string(70000, '1'), ""},
  };
  for (const auto& c : cases) {
    base::Result<std::string> got = ListenAddress(c.address, "8080");
    if (c.want.empty()) {
      // *got is read only when the expectation fails, which is when a value is there.
      EXPECT_FALSE(got) << "ListenAddress(\"" << c.address << "\") = " << *got << "; want refused";
      continue;
    }
    ASSERT_TRUE(got) << "ListenAddress(\"" << c.address << "\") refused: " << got.Err().message;
    EXPECT_EQ(*got, c.want) << "ListenAddress(\"" << c.address << "\") = " << *got << "; want "
                            << c.want;
  }
}

// Control bytes appear as \x and two hex digits, which keeps the message on one line.
TEST(ListenAddress, RefusalNamesTheKeyAndEscapesTheValue) {
  base::Result<std::string> got = ListenAddress("local\nhost\x1B[31m", "8080");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.Err().message,
            "ServerAddress = \"local\\x0Ahost\\x1B[31m\": not an IPv4 or IPv6 address (such as "
            "127.0.0.1 or ::1); leave the key out to listen on every address");
}

}  // namespace
}  // namespace server
