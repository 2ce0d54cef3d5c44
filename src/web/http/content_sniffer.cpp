#include "web/http/content_sniffer.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace web {
namespace {

constexpr std::string_view kTextUtf8 = "text/plain; charset=utf-8";
constexpr std::string_view kBinary = "application/octet-stream";

bool IsWhitespace(unsigned char c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// IsBinaryDataByte is the WHATWG "binary data byte": a control byte that text never holds.
bool IsBinaryDataByte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

std::string_view SkipWhitespace(std::string_view data) {
  auto first = std::find_if_not(data.begin(), data.end(),
                                [](char c) { return IsWhitespace(static_cast<unsigned char>(c)); });
  return data.substr(static_cast<std::size_t>(first - data.begin()));
}

// HtmlSignature matches a tag or comment opening after leading whitespace, with ASCII letters
// compared without case, and only when a tag-terminating byte (space or ">") follows it.
struct HtmlSignature {
  std::string_view opening;

  // Matches takes the data with its leading whitespace already skipped.
  bool Matches(std::string_view data) const {
    if (data.size() <= opening.size()) return false;
    for (std::size_t i = 0; i < opening.size(); ++i) {
      auto c = static_cast<unsigned char>(data[i]);
      if (opening[i] >= 'A' && opening[i] <= 'Z') c &= 0xDF;
      if (c != static_cast<unsigned char>(opening[i])) return false;
    }
    char next = data[opening.size()];
    return next == ' ' || next == '>';
  }
};

// MaskedSignature matches data whose leading bytes, each ANDed with the mask byte, equal the
// pattern; an empty mask compares every byte exactly.
struct MaskedSignature {
  std::string_view pattern;
  std::string_view mask;
  bool skip_whitespace;
  std::string_view type;

  // Matches takes the data both as it is and with its leading whitespace skipped.
  bool Matches(std::string_view data, std::string_view text) const {
    if (skip_whitespace) data = text;
    if (data.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      auto c = static_cast<unsigned char>(data[i]);
      if (!mask.empty()) c &= static_cast<unsigned char>(mask[i]);
      if (c != static_cast<unsigned char>(pattern[i])) return false;
    }
    return true;
  }
};

using namespace std::string_view_literals;

constexpr std::array kHtmlSignatures = {
    HtmlSignature{"<!DOCTYPE HTML"},
    HtmlSignature{"<HTML"},
    HtmlSignature{"<HEAD"},
    HtmlSignature{"<SCRIPT"},
    HtmlSignature{"<IFRAME"},
    HtmlSignature{"<H1"},
    HtmlSignature{"<DIV"},
    HtmlSignature{"<FONT"},
    HtmlSignature{"<TABLE"},
    HtmlSignature{"<A"},
    HtmlSignature{"<STYLE"},
    HtmlSignature{"<TITLE"},
    HtmlSignature{"<B"},
    HtmlSignature{"<BODY"},
    HtmlSignature{"<BR"},
    HtmlSignature{"<P"},
    HtmlSignature{"<!--"},
};

constexpr std::string_view kRiffMask = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv;

// In the order of the WHATWG rules for identifying an unknown MIME type; the first match wins.
constexpr std::array kSignatures = {
    MaskedSignature{"<?xml", "", true, "text/xml; charset=utf-8"},
    MaskedSignature{"%PDF-", "", false, "application/pdf"},
    MaskedSignature{"%!PS-Adobe-", "", false, "application/postscript"},
    MaskedSignature{"\xFE\xFF", "", false, "text/plain; charset=utf-16be"},
    MaskedSignature{"\xFF\xFE", "", false, "text/plain; charset=utf-16le"},
    MaskedSignature{"\xEF\xBB\xBF", "", false, kTextUtf8},
    MaskedSignature{"GIF87a", "", false, "image/gif"},
    MaskedSignature{"GIF89a", "", false, "image/gif"},
    MaskedSignature{"\x89PNG\r\n\x1A\n", "", false, "image/png"},
    MaskedSignature{"\xFF\xD8\xFF", "", false, "image/jpeg"},
    MaskedSignature{"BM", "", false, "image/bmp"},
    MaskedSignature{"RIFF\0\0\0\0WEBPVP"sv, kRiffMask, false, "image/webp"},
    MaskedSignature{"\x00\x00\x01\x00"sv, "", false, "image/vnd.microsoft.icon"},
    MaskedSignature{"OggS\x00"sv, "", false, "application/ogg"},
    MaskedSignature{"RIFF\0\0\0\0WAVE"sv, kRiffMask.substr(0, 12), false, "audio/wave"},
    MaskedSignature{"\x1A\x45\xDF\xA3", "", false, "video/webm"},
    MaskedSignature{"Rar!\x1A\x07\x00"sv, "", false, "application/x-rar-compressed"},
    MaskedSignature{"PK\x03\x04", "", false, "application/zip"},
    MaskedSignature{"\x1F\x8B\x08", "", false, "application/x-gzip"},
};

// kSignatureStarts tells the bytes some signature begins with; data that begins with none, as
// most text does, skips the list. Every mask keeps a pattern's first byte whole.
constexpr std::array<bool, 256> kSignatureStarts = [] {
  std::array<bool, 256> starts{};
  for (const MaskedSignature& signature : kSignatures) {
    if (!signature.mask.empty() && signature.mask[0] != '\xFF') throw "mask hides a first byte";
    starts[static_cast<unsigned char>(signature.pattern[0])] = true;
  }
  return starts;
}();

bool MayMatchSignature(std::string_view data) {
  return !data.empty() && kSignatureStarts[static_cast<unsigned char>(data[0])];
}

}  // namespace

std::string_view DetectContentType(std::string_view data) {
  data = data.substr(0, kSniffLength);
  std::string_view text = SkipWhitespace(data);
  // Every HTML opening starts with "<", so other data skips the whole list.
  if (text.starts_with('<')) {
    for (const HtmlSignature& signature : kHtmlSignatures) {
      if (signature.Matches(text)) return "text/html; charset=utf-8";
    }
  }
  if (MayMatchSignature(data) || MayMatchSignature(text)) {
    for (const MaskedSignature& signature : kSignatures) {
      if (signature.Matches(data, text)) return signature.type;
    }
  }
  bool binary = std::any_of(data.begin(), data.end(),
                            [](char c) { return IsBinaryDataByte(static_cast<unsigned char>(c)); });
  return binary ? kBinary : kTextUtf8;
}

}  // namespace web
