#pragma once

#include <string>
#include <string_view>

namespace base {

// kOws is HTTP's optional whitespace, space and horizontal tab (RFC 9110 section 5.6.3).
inline constexpr std::string_view kOws = " \t";
// kWhitespace is what isspace accepts in the C locale.
inline constexpr std::string_view kWhitespace = " \t\n\v\f\r";

// IsOws reports whether c is a space or a horizontal tab.
constexpr bool IsOws(char c) { return c == ' ' || c == '\t'; }

// Trim returns text without the characters of chars at either end.
constexpr std::string_view Trim(std::string_view text, std::string_view chars) {
  const std::size_t begin = text.find_first_not_of(chars);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(chars) + 1 - begin);
}

// TrimRight returns text without the characters of chars at its end.
constexpr std::string_view TrimRight(std::string_view text, std::string_view chars) {
  const std::size_t last = text.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// TrimOws returns text without spaces and tabs at either end.
constexpr std::string_view TrimOws(std::string_view text) { return Trim(text, kOws); }

// TrimWhitespace returns text without C-locale whitespace at either end.
constexpr std::string_view TrimWhitespace(std::string_view text) { return Trim(text, kWhitespace); }

// ToLower returns the lower-case form of an ASCII letter and any other byte as it is.
constexpr char ToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// ToUpper returns the upper-case form of an ASCII letter and any other byte as it is.
constexpr char ToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// ToLower returns text with its ASCII letters in lower case; other bytes stay as they are.
std::string ToLower(std::string_view text);

// ToUpper returns text with its ASCII letters in upper case; other bytes stay as they are.
std::string ToUpper(std::string_view text);

// EqualFold reports whether two texts are equal when the case of ASCII letters is ignored.
constexpr bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  }
  return true;
}

// HexDigitValue returns the value of an ASCII hexadecimal digit of either case, or -1 for any
// other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace base
