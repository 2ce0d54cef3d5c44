// Listings in a program that does not link the throw-site capture: the frames where the listing
// is made, since the throw's own frames are gone by then.
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "web/diagnostics/stack_listing.h"

namespace web {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

[[gnu::noinline]] void ThrowRuntimeError() {
  std::string message = "boom";
  throw std::runtime_error(message);
}

[[gnu::noinline]] std::string ListInTheCatch() {
  try {
    ThrowRuntimeError();
  } catch (...) {
    return CurrentExceptionStackListing();
  }
  return "";
}

[[gnu::noinline]] std::string ListAfterTheCatch() {
  std::exception_ptr failure;
  try {
    ThrowRuntimeError();
  } catch (...) {
    failure = std::current_exception();
  }
  return StackListingOf(failure);
}

// CallLister calls the function from a frame of its own, which the listing must show next.
[[gnu::noinline]] std::string CallLister(const std::function<std::string()>& list) {
  std::string listing = list();
  asm volatile("");  // keeps the call from becoming a jump
  return listing;
}

TEST(StackListingWithoutCapture, StartsAtTheFunctionThatAsks) {
  struct {
    std::string name;
    std::function<std::string()> list;
    std::string want_first;
  } cases[] = {
      {"inside the catch", ListInTheCatch, "\tListInTheCatch: return CurrentExceptionStackListing();"},
      {"after the catch", ListAfterTheCatch, "\tListAfterTheCatch: return StackListingOf(failure);"},
  };
  for (const auto& c : cases) {
    const std::string listing = CallLister(c.list);
    const std::vector<std::string> lines = Lines(listing);
    ASSERT_GE(lines.size(), 4u) << c.name << ":\n" << listing;
    EXPECT_TRUE(lines[0].starts_with(std::string(__FILE__) + ":")) << c.name << ":\n" << listing;
    EXPECT_EQ(lines[1], c.want_first) << c.name << ":\n" << listing;
    EXPECT_NE(listing.find("\n\tCallLister: std::string listing = list();\n"), std::string::npos)
        << c.name << ":\n" << listing;
    EXPECT_EQ(listing.find("ThrowRuntimeError:"), std::string::npos)
        << c.name << ": the throw's frames are gone, yet listed:\n" << listing;
  }
}

TEST(StackListingWithoutCapture, NoFailureListsNothing) {
  EXPECT_EQ(StackListingOf(nullptr), "");
}

}  // namespace
}  // namespace web
