#include "conf/toml_decoder.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "conf/toml_table_tree.h"

namespace conf {
namespace {

// Peek yields this past the end of the text, so that no byte of the text can be mistaken for
// the end.
constexpr int kEnd = -1;

// The quotes that open and close multi-line strings.
constexpr std::string_view kBasicQuotes = "\"\"\"";
constexpr std::string_view kLiteralQuotes = "'''";

// The escapes that stand for one byte: pairs of the letter after the backslash and that byte.
constexpr std::string_view kSimpleEscapes = "b\bt\tn\nf\fr\r\"\"//\\\\";

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsNewline(int c) { return c == '\n' || c == '\r'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsBareKeyChar(int c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '_' || c == '-';
}

void AppendUtf8(uint32_t code_point, std::string& out) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Parser reads one text from start to end. Every Parse function returns false after recording
// the first error; nesting is bounded by kMaxArrayDepth, the only recursion.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  base::Result<TomlDocument> Run() {
    while (!AtEnd()) {
      SkipBlanks();
      const int c = Peek();
      if (c == kEnd) break;
      if (IsNewline(c)) {
        TakeNewline();
        continue;
      }
      if (c == '#') {
        SkipComment();
        continue;
      }
      const bool ok = c == '[' ? ParseHeader() : ParseKeyValue();
      if (!ok || !ExpectLineEnd()) return std::move(*error_);
    }
    return std::move(document_);
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }

  int Peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? static_cast<unsigned char>(text_[pos_ + ahead]) : kEnd;
  }

  bool StartsWith(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

  bool Fail(std::string message) {
    error_ = base::Error{"line " + std::to_string(line_) + ": " + std::move(message)};
    return false;
  }

  void SkipBlanks() {
    while (IsBlank(Peek())) ++pos_;
  }

  void SkipComment() {
    while (!AtEnd() && !IsNewline(Peek())) ++pos_;
  }

  // TakeNewline consumes one line end (LF, CR, or CR LF counted as one) and returns its bytes.
  std::string_view TakeNewline() {
    const std::size_t length = StartsWith("\r\n") ? 2 : 1;
    std::string_view newline = text_.substr(pos_, length);
    pos_ += length;
    ++line_;
    return newline;
  }

  // SkipSpace passes blanks and line ends, and comments too where they may stand (between array
  // elements; not where a backslash joins the lines of a string).
  void SkipSpace(bool comments) {
    while (true) {
      const int c = Peek();
      if (IsBlank(c)) {
        ++pos_;
      } else if (IsNewline(c)) {
        TakeNewline();
      } else if (comments && c == '#') {
        SkipComment();
      } else {
        return;
      }
    }
  }

  // ExpectLineEnd accepts what may follow a key/value pair or a header: blanks, a comment,
  // then a line end or the end of the text.
  bool ExpectLineEnd() {
    SkipBlanks();
    if (Peek() == '#') SkipComment();
    if (AtEnd()) return true;
    if (!IsNewline(Peek())) return Fail("unexpected text after the end of the line's content");
    TakeNewline();
    return true;
  }

  bool ParseKey(std::string& key) {
    const int c = Peek();
    if (c == '"') return ParseBasicString(key);
    if (c == '\'') return ParseLiteralString(key);
    const std::size_t start = pos_;
    while (IsBareKeyChar(Peek())) ++pos_;
    if (pos_ == start) return Fail("expected a key");
    key.assign(text_.substr(start, pos_ - start));
    return true;
  }

  bool ParseKeyValue() {
    const int line = line_;
    std::string key;
    if (!ParseKey(key)) return false;
    SkipBlanks();
    if (Peek() == '.') return Fail("dotted keys are not accepted");
    if (Peek() != '=') return Fail("expected \"=\" after the key");
    ++pos_;
    SkipBlanks();
    TomlValue value;
    if (!ParseValue(value, 0)) return false;
    if (!tree_.DefineKey(current_table_, key)) return Fail("key \"" + key + "\" defined twice");
    if (current_table_ == TomlTableTree::kRoot) {
      document_.push_back({std::move(key), std::move(value), line});
    }
    return true;
  }

  bool ParseHeader() {
    ++pos_;
    const bool is_array = Peek() == '[';
    if (is_array) ++pos_;
    std::vector<std::string> parts;
    while (true) {
      SkipBlanks();
      if (Peek() == ']' || Peek() == '.') return Fail("empty table name");
      std::string part;
      if (!ParseKey(part)) return false;
      if (part.empty()) return Fail("empty table name");
      parts.push_back(std::move(part));
      SkipBlanks();
      if (Peek() != '.') break;
      ++pos_;
    }
    if (Peek() != ']' || (is_array && Peek(1) != ']')) {
      return Fail(is_array ? "expected \"]]\" after the table name"
                           : "expected \"]\" after the table name");
    }
    pos_ += is_array ? 2 : 1;
    // The first part of a table name is itself a top-level key, bound like any other.
    const bool new_top_level_key = !tree_.Contains(TomlTableTree::kRoot, parts.front());
    std::optional<TomlTableTree::NodeId> table = tree_.OpenTable(parts, is_array);
    if (!table) return Fail("table \"" + parts.back() + "\" conflicts with an earlier definition");
    current_table_ = *table;
    if (new_top_level_key) {
      document_.push_back({parts.front(),
                           TomlValue{TomlTable{.is_array = is_array && parts.size() == 1}}, line_});
    }
    return true;
  }

  bool ParseValue(TomlValue& value, int depth) {
    const int c = Peek();
    if (c == '"' || c == '\'') {
      std::string text;
      bool ok;
      if (c == '"') {
        ok = StartsWith(kBasicQuotes) ? ParseMultilineString(kBasicQuotes, text)
                                      : ParseBasicString(text);
      } else {
        ok = StartsWith(kLiteralQuotes) ? ParseMultilineString(kLiteralQuotes, text)
                                        : ParseLiteralString(text);
      }
      value.data = std::move(text);
      return ok;
    }
    if (c == '[') return ParseArray(value, depth + 1);
    if (StartsWith("true")) {
      pos_ += 4;
      value.data = true;
      return true;
    }
    if (StartsWith("false")) {
      pos_ += 5;
      value.data = false;
      return true;
    }
    if (IsDigit(c) && IsDigit(Peek(1)) && IsDigit(Peek(2)) && IsDigit(Peek(3)) && Peek(4) == '-') {
      return ParseDateTime(value);
    }
    if (c == '-' || IsDigit(c)) return ParseNumber(value);
    return Fail("expected a value");
  }

  bool SkipDigits() {
    const std::size_t start = pos_;
    while (IsDigit(Peek())) ++pos_;
    return pos_ > start;
  }

  // ParseNumber reads an integer (-?digits) or a float (-?digits.digits). What may not
  // follow (an exponent, "_", a second ".") is left for the caller to refuse.
  bool ParseNumber(TomlValue& value) {
    const std::size_t start = pos_;
    if (Peek() == '-') ++pos_;
    if (!SkipDigits()) return Fail("expected digits");
    const bool is_float = Peek() == '.';
    if (is_float) {
      ++pos_;
      if (!SkipDigits()) return Fail("expected digits after \".\"");
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    if (is_float) {
      double number = 0;
      auto [end, error] = std::from_chars(first, last, number, std::chars_format::fixed);
      if (error != std::errc() || end != last) return Fail("float out of range");
      value.data = number;
    } else {
      int64_t number = 0;
      auto [end, error] = std::from_chars(first, last, number);
      if (error != std::errc() || end != last) return Fail("integer out of the 64-bit range");
      value.data = number;
    }
    return true;
  }

  // ParseDateTime reads the one accepted form, YYYY-MM-DDTHH:MM:SSZ.
  bool ParseDateTime(TomlValue& value) {
    static constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:ddZ";
    for (std::size_t i = 0; i < kPattern.size(); ++i) {
      const int c = Peek(i);
      if (kPattern[i] == 'd' ? !IsDigit(c) : c != kPattern[i]) {
        return Fail("date-times must be written YYYY-MM-DDTHH:MM:SSZ");
      }
    }
    auto field = [&](std::size_t offset, std::size_t length) {
      int number = 0;
      for (std::size_t i = 0; i < length; ++i)
        number = number * 10 + (text_[pos_ + offset + i] - '0');
      return number;
    };
    TomlDateTime date_time{.year = field(0, 4),
                           .month = field(5, 2),
                           .day = field(8, 2),
                           .hour = field(11, 2),
                           .minute = field(14, 2),
                           .second = field(17, 2)};
    if (date_time.month < 1 || date_time.month > 12 || date_time.day < 1 ||
        date_time.day > DaysInMonth(date_time.year, date_time.month) || date_time.hour > 23 ||
        date_time.minute > 59 || date_time.second > 59) {
      return Fail("date-time out of range");
    }
    pos_ += kPattern.size();
    value.data = date_time;
    return true;
  }

  bool ParseArray(TomlValue& value, int depth) {
    if (depth > kMaxArrayDepth) return Fail("arrays nested too deeply");
    ++pos_;
    TomlArray elements;
    while (true) {
      SkipSpace(/*comments=*/true);
      if (Peek() == ']') break;
      TomlValue element;
      if (!ParseValue(element, depth)) return false;
      if (!elements.empty() && element.data.index() != elements.front().data.index()) {
        return Fail("array elements of different types");
      }
      elements.push_back(std::move(element));
      SkipSpace(/*comments=*/true);
      if (Peek() == ']') break;
      if (Peek() != ',') return Fail("expected \",\" or \"]\" in the array");
      ++pos_;
    }
    ++pos_;
    value.data = std::move(elements);
    return true;
  }

  // ParseEscape reads one escape sequence after a backslash (RFC 3629 for the UTF-8 form of
  // \u and \U).
  bool ParseEscape(std::string& out) {
    ++pos_;
    const int c = Peek();
    if (c == kEnd) return Fail("unterminated string");
    ++pos_;
    if (c == 'u') return ParseCodePoint(4, out);
    if (c == 'U') return ParseCodePoint(8, out);
    for (std::size_t i = 0; i < kSimpleEscapes.size(); i += 2) {
      if (kSimpleEscapes[i] == c) {
        out.push_back(kSimpleEscapes[i + 1]);
        return true;
      }
    }
    return Fail("invalid escape sequence");
  }

  bool ParseCodePoint(std::size_t digits, std::string& out) {
    uint32_t code_point = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      // kEnd becomes 0xFF, which is no digit either.
      const int digit = base::HexDigitValue(static_cast<char>(Peek()));
      if (digit < 0) return Fail("invalid unicode escape");
      code_point = code_point * 16 + static_cast<uint32_t>(digit);
      ++pos_;
    }
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return Fail("unicode escape is not a scalar value");
    }
    AppendUtf8(code_point, out);
    return true;
  }

  bool ParseBasicString(std::string& out) {
    ++pos_;
    while (true) {
      const int c = Peek();
      if (c == kEnd) return Fail("unterminated string");
      if (IsNewline(c)) return Fail("line break in a basic string");
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c == '\\') {
        if (!ParseEscape(out)) return false;
        continue;
      }
      out.push_back(static_cast<char>(c));
      ++pos_;
    }
  }

  bool ParseLiteralString(std::string& out) {
    ++pos_;
    const std::size_t start = pos_;
    while (true) {
      const int c = Peek();
      if (c == kEnd) return Fail("unterminated string");
      if (IsNewline(c)) return Fail("line break in a literal string");
      if (c == '\'') break;
      ++pos_;
    }
    out.assign(text_.substr(start, pos_ - start));
    ++pos_;
    return true;
  }

  // ParseMultilineString reads a string between the three quotes given: between """ escapes
  // and line-ending backslashes count, between ''' every byte stands for itself. The string
  // ends at the first three closing quotes, so a quote right before them must be escaped in a
  // """ string and cannot stand in a ''' one.
  bool ParseMultilineString(std::string_view quotes, std::string& out) {
    const bool basic = quotes == kBasicQuotes;
    pos_ += 3;
    // A line end right after the opening quotes is not part of the string.
    if (IsNewline(Peek())) TakeNewline();
    while (true) {
      const int c = Peek();
      if (c == kEnd) return Fail("unterminated multi-line string");
      if (StartsWith(quotes)) {
        pos_ += 3;
        return true;
      }
      if (basic && c == '\\') {
        if (AtLineEndingBackslash()) {
          SkipJoinedLineBreak();
          continue;
        }
        if (!ParseEscape(out)) return false;
        continue;
      }
      if (IsNewline(c)) {
        out.append(TakeNewline());
        continue;
      }
      out.push_back(static_cast<char>(c));
      ++pos_;
    }
  }

  // AtLineEndingBackslash reports whether the backslash at pos_ is followed by nothing but
  // blanks up to the line end; such a backslash joins the lines.
  bool AtLineEndingBackslash() const {
    std::size_t ahead = 1;
    while (IsBlank(Peek(ahead))) ++ahead;
    return IsNewline(Peek(ahead));
  }

  // SkipJoinedLineBreak drops the backslash that ends a line together with all blanks and line
  // ends up to the next other character.
  void SkipJoinedLineBreak() {
    ++pos_;
    SkipSpace(/*comments=*/false);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::optional<base::Error> error_;
  TomlTableTree tree_;
  TomlTableTree::NodeId current_table_ = TomlTableTree::kRoot;
  TomlDocument document_;
};

}  // namespace

base::Result<TomlDocument> DecodeToml(std::string_view text) { return Parser(text).Run(); }

}  // namespace conf
