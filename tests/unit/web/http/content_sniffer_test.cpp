/*
 * Feeds short byte strings to DetectContentType and compares the media type it returns with the
 * expected one. The first table covers signatures and the two fallbacks, text and arbitrary
 * binary, often with neighbouring rows that differ by a byte or two to mark the exact edge of a
 * rule. The second test pins down where the function stops looking. The cases share no state, so
 * rows can be added or reordered freely.
 */
#include "web/http/content_sniffer.h"

#include <gtest/gtest.h>

#include <string>

namespace web {
namespace {

using namespace std::string_literals;

// Rows with a zero byte that matters carry the s suffix, since a plain literal turned into
// std::string ends at its first zero: "a\0z" would shrink to "a" and count as text. Where no
// signature fits, the control bytes decide: "GIF88a" is text, while the RIFF row with an unknown
// form type holds zero bytes and is binary.
TEST(DetectContentType, Signatures) {
  struct {
    std::string input;
    std::string_view want;
  } cases[] = {
      {"", "text/plain; charset=utf-8"},
      {"Hello, world\n", "text/plain; charset=utf-8"},
      {"tab\tand\r\nbreaks\x0C\x1B", "text/plain; charset=utf-8"},
      {"a\x01z", "application/octet-stream"},
      {"a\x0Bz", "application/octet-stream"},
      {"a\x1Fz", "application/octet-stream"},
      {"a\0z"s, "application/octet-stream"},
      // HTML: leading whitespace is skipped, letters match in any case, and a space or ">"
      // must end the tag.
      {"<html>", "text/html; charset=utf-8"},
      {" \t\r\n\x0C<HtMl>", "text/html; charset=utf-8"},
      {"<!DOCTYPE html>", "text/html; charset=utf-8"},
      {"<!doctype HTML >", "text/html; charset=utf-8"},
      {"<h1>Title</h1>", "text/html; charset=utf-8"},
      {"<p class=x>", "text/html; charset=utf-8"},
      {"<b>", "text/html; charset=utf-8"},
      {"<br>", "text/html; charset=utf-8"},
      {"<!-- note -->", "text/html; charset=utf-8"},
      {"<!-->", "text/html; charset=utf-8"},
      {"<html", "text/plain; charset=utf-8"},
      {"<htmlx>", "text/plain; charset=utf-8"},
      {"<html\n>", "text/plain; charset=utf-8"},
      {"<!---->", "text/plain; charset=utf-8"},
      {"<bogus>", "text/plain; charset=utf-8"},
      {"\x0B<html>", "application/octet-stream"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"\n <?xml", "text/xml; charset=utf-8"},
      {"<?XML", "text/plain; charset=utf-8"},
      {"%PDF-1.7", "application/pdf"},
      {" %PDF-1.7", "text/plain; charset=utf-8"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      {"\xFE\xFF\0h"s, "text/plain; charset=utf-16be"},
      {"\xFF\xFEh\0"s, "text/plain; charset=utf-16le"},
      {"\xEF\xBB\xBF<html>", "text/plain; charset=utf-8"},
      {"GIF87a", "image/gif"},
      {"GIF89a\x01\x00", "image/gif"},
      {"GIF88a", "text/plain; charset=utf-8"},
      {"\x89PNG\r\n\x1A\n\0\0"s, "image/png"},
      {"\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"BM\x01\x02", "image/bmp"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"RIFF\x10\0\0\0WEBPXX"s, "application/octet-stream"},
      {"\0\0\1\0\1\0"s, "image/vnd.microsoft.icon"},
      {"OggS\0\2"s, "application/ogg"},
      {"OggS\1"s, "application/octet-stream"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "audio/wave"},
      {"\x1A\x45\xDF\xA3\x01", "video/webm"},
      {"Rar!\x1A\x07\0\x01"s, "application/x-rar-compressed"},
      {"PK\x03\x04\x14\0"s, "application/zip"},
      {"\x1F\x8B\x08\0"s, "application/x-gzip"},
      {"\x1F\x8B\x09", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    std::string_view got = DetectContentType(c.input);
    // PrintToString escapes control bytes, so a failing binary input stays readable.
    EXPECT_EQ(got, c.want) << "DetectContentType(" << testing::PrintToString(c.input)
                           << ") = " << got << "; want " << c.want;
  }
}

// Counted from 0, the first row puts the control byte at index kSniffLength, just outside the
// sniffed part, and the second at kSniffLength - 1, its last byte. In the third row just "<p"
// falls inside, so the tag lacks its end and the input is text; one blank fewer brings the ">" in
// and makes it HTML.
TEST(DetectContentType, OnlyTheFirst512BytesCount) {
  struct {
    std::string input;
    std::string_view want;
  } cases[] = {
      {std::string(kSniffLength, 'a') + '\x01', "text/plain; charset=utf-8"},
      {std::string(kSniffLength - 1, 'a') + '\x01', "application/octet-stream"},
      {std::string(kSniffLength - 2, ' ') + "<p>", "text/plain; charset=utf-8"},
      {std::string(kSniffLength - 3, ' ') + "<p>", "text/html; charset=utf-8"},
  };
  for (const auto& c : cases) {
    std::string_view got = DetectContentType(c.input);
    // Reports the size alone, as the inputs are long runs of one character.
    EXPECT_EQ(got, c.want) << "DetectContentType(<" << c.input.size() << " bytes>) = " << got
                           << "; want " << c.want;
  }
}

}  // namespace
}  // namespace web
