#include "web/http/http_response.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "base/ascii.h"
#include "base/buffer_append.h"
#include "log/standard_log.h"
#include "web/http/content_sniffer.h"
#include "web/http/date_header.h"
#include "web/http/reason_phrase.h"

namespace web {
namespace {

using namespace std::string_view_literals;

// WriteError is a failed send as the writer interface reports it; a failure without a code
// must still read as one.
std::error_code WriteError(const base::Error& failure) {
  return {failure.code != 0 ? failure.code : EIO, std::system_category()};
}

using base::AppendTo;

bool IsFieldBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// HasLineBreak tells whether the text holds a CR or an LF, looking at eight bytes at a time: a
// word holds a byte b when word ^ (b in every byte) has a zero byte.
bool HasLineBreak(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
  auto has_zero_byte = [](std::uint64_t word) { return ((word - kOnes) & ~word & kHighs) != 0; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if (has_zero_byte(word ^ (kOnes * '\r')) || has_zero_byte(word ^ (kOnes * '\n'))) return true;
  }
  if (i == text.size()) return false;
  if (text.size() < 8) {
    for (; i < text.size(); ++i) {
      if (text[i] == '\r' || text[i] == '\n') return true;
    }
    return false;
  }
  // The last eight bytes, overlapping the words already looked at, instead of a byte at a time.
  std::uint64_t word;
  std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
  return has_zero_byte(word ^ (kOnes * '\r')) || has_zero_byte(word ^ (kOnes * '\n'));
}

// AppendOwnLine writes a header line whose name and value the server made, both known clean.
// The line is sized once and filled in place; only the name and the value need copying calls.
void AppendOwnLine(fmt::memory_buffer& out, std::string_view name, std::string_view value) {
  std::size_t at = out.size();
  out.resize(at + name.size() + value.size() + 4);
  char* line = out.data() + at;
  std::memcpy(line, name.data(), name.size());
  line += name.size();
  *line++ = ':';
  *line++ = ' ';
  if (!value.empty()) std::memcpy(line, value.data(), value.size());
  line += value.size();
  line[0] = '\r';
  line[1] = '\n';
}

// AppendField writes a handler's header line when its name is valid (check_name false: known
// valid); line breaks in the value become spaces and surrounding blanks are trimmed, so that no
// value can split the header.
void AppendField(fmt::memory_buffer& out, std::string_view name, std::string_view value,
                 bool check_name) {
  if (check_name && !IsValidFieldName(name)) return;
  // Most values have no blank at either end: then the two trimming scans are not needed.
  if (!value.empty() && (IsFieldBlank(value.front()) || IsFieldBlank(value.back()))) {
    value = base::Trim(value, " \t\r\n");
  }
  std::size_t start = out.size() + name.size() + 2;
  AppendOwnLine(out, name, value);
  if (!HasLineBreak(value)) return;
  std::replace_if(
      out.data() + start, out.data() + out.size() - 2,
      [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

// DecimalText writes the number into digits, which must have room for it.
template <std::size_t N, class Number>
std::string_view DecimalText(char (&digits)[N], Number value) {
  return {digits, static_cast<std::size_t>(std::to_chars(digits, digits + N, value).ptr - digits)};
}

// ChunkSizeLine writes the chunk-size line of a chunked body (RFC 7230 section 4.1).
std::string_view ChunkSizeLine(char (&line)[20], std::size_t size) {
  // Sixteen hex digits hold a 64-bit size, and two bytes are kept back for the line break; 2048
  // gives "800". The result points into line, which must outlive the write.
  char* end = std::to_chars(line, line + sizeof line - 2, size, 16).ptr;
  *end++ = '\r';
  *end++ = '\n';
  return std::string_view(line, static_cast<std::size_t>(end - line));
}

bool HasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    size_t comma = list.find(',');
    if (base::EqualFold(base::TrimOws(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

HttpResponse::HttpResponse(ByteSink& sink, RequestInfo request) : sink_(sink), request_(request) {
  if (!request_.keep_alive) close_after_ = true;
}

HeaderMap& HttpResponse::Headers() {
  // The copy is made once, on the first call after the status; later calls return the same map, so
  // a handler reads back its own changes.
  if (status_ != 0 && !detached_) {
    headers_ = sent_;
    detached_ = true;
  }
  return headers_;
}

bool HttpResponse::BodyAllowed() const {
  return !(status_ >= 100 && status_ < 200) && status_ != 204 && status_ != 304;
}

void HttpResponse::WriteHeader(int status) {
  if (status_ != 0) {
    logging::StdLog().Print("http: multiple response.WriteHeader calls");
    return;
  }
  // The check comes before status_ is set, so a refused code leaves the response open for a valid
  // one.
  if (status < 100 || status > 999) {
    throw std::invalid_argument(fmt::format("invalid WriteHeader code {}", status));
  }
  status_ = status;
  if (const std::string* length = headers_.Find("Content-Length")) {
    std::int64_t value = -1;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), value);
    // The whole value must be a number: "12" declares 12 bytes, while "12x" or "-1" is dropped and
    // declared_length_ stays -1, leaving the framing to SendHead.
    if (ec == std::errc() && end == length->data() + length->size() && value >= 0) {
      declared_length_ = value;
    } else {
      logging::StdLog().Printf("http: invalid Content-Length of \"{}\"", *length);
      headers_.Del("Content-Length");
    }
  }
  std::swap(sent_, headers_);
}

bool HttpResponse::SniffsType() const {
  return BodyAllowed() && !sent_.Has("Content-Type") && sent_.Get("Content-Encoding").empty();
}

std::size_t HttpResponse::Write(std::string_view data, std::error_code& error) {
  if (status_ == 0) WriteHeader(200);
  if (failed_) {
    error = std::make_error_code(std::errc::broken_pipe);
    return 0;
  }
  if (!BodyAllowed()) {
    error = std::make_error_code(std::errc::operation_not_permitted);
    return 0;
  }
  if (declared_length_ >= 0 &&
      body_written_ + static_cast<std::int64_t>(data.size()) > declared_length_) {
    data = data.substr(0, static_cast<std::size_t>(declared_length_ - body_written_));
    error = std::make_error_code(std::errc::message_size);
  }
  body_written_ += static_cast<std::int64_t>(data.size());
  std::string_view rest = data;
  if (!head_sent_) {
    if (buffer_.size() + rest.size() <= kBufferSize) {
      AppendTo(buffer_, rest);
      return data.size();
    }
    // The body no longer fits: send the head now. The sniffer sees the first bytes of the
    // body, part of which may come from this write.
    if (buffer_.size() < kSniffLength) {
      std::size_t take = std::min(rest.size(), kSniffLength - buffer_.size());
      AppendTo(buffer_, rest.substr(0, take));
      rest.remove_prefix(take);
    }
    if (base::Result<void> sent = SendHead(false); !sent) {
      Fail();
      error = WriteError(sent.Err());
      return 0;
    }
  }
  if (base::Result<void> sent = SendBody(rest); !sent) {
    Fail();
    error = WriteError(sent.Err());
    return 0;
  }
  return data.size();
}

std::size_t HttpResponse::SendFile(int fd, off_t offset, std::size_t count,
                                   std::error_code& error) {
  if (status_ == 0) WriteHeader(200);
  // Only a body of declared length goes straight from the file to the socket; anything else
  // takes the buffered path, which frames and sniffs it.
  if (declared_length_ < 0 || buffer_.size() != 0 || !BodyAllowed() || failed_ ||
      body_written_ + static_cast<std::int64_t>(count) > declared_length_) {
    return ResponseWriter::SendFile(fd, offset, count, error);
  }
  if (!head_sent_ && !request_.head && count <= kSmallFileSize) {
    return SendSmallFile(fd, offset, count, error);
  }
  if (!head_sent_) {
    // The type is sniffed from the file's first bytes, as it would be from a written body.
    char sample[kSniffLength];
    std::size_t sampled = 0;
    if (SniffsType()) {
      ssize_t n = ::pread(fd, sample, std::min(count, kSniffLength), offset);
      if (n > 0) sampled = static_cast<std::size_t>(n);
    }
    if (base::Result<void> sent = SendHead(false, {}, std::string_view(sample, sampled)); !sent) {
      Fail();
      error = WriteError(sent.Err());
      return 0;
    }
  }
  if (request_.head) {
    body_written_ += static_cast<std::int64_t>(count);
    return count;
  }
  std::size_t sent = 0;
  base::Result<void> sent_file = sink_.SendFile(fd, offset, count, sent);
  body_written_ += static_cast<std::int64_t>(sent);
  error = sent_file ? std::error_code() : WriteError(sent_file.Err());
  if (!sent_file) Fail();
  return sent;
}

std::size_t HttpResponse::SendSmallFile(int fd, off_t offset, std::size_t count,
                                        std::error_code& error) {
  // One read and one gathered write: the head and the whole body leave together.
  char body[kSmallFileSize];
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::pread(fd, body + got, count - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < count) {
    error = std::make_error_code(std::errc::io_error);  // the file got shorter
    Fail();
    return 0;
  }
  body_written_ += static_cast<std::int64_t>(count);
  buffer_.clear();
  if (base::Result<void> sent = SendHead(false, std::string_view(body, count)); !sent) {
    Fail();
    error = WriteError(sent.Err());
    return 0;
  }
  return count;
}

void HttpResponse::Finish() {
  if (failed_) return;
  if (status_ == 0) WriteHeader(200);
  if (!head_sent_) {
    if (!SendHead(true)) Fail();
  } else if (chunked_) {
    if (!sink_.Write({"0\r\n\r\n"})) Fail();
  }
  // A body shorter than its declared length leaves the client waiting for the rest.
  if (declared_length_ >= 0 && body_written_ < declared_length_ && BodyAllowed() &&
      !request_.head) {
    close_after_ = true;
  }
}

HttpResponse::FramingFields HttpResponse::ScanFraming() const {
  // A map holds its names in canonical form, so each is compared with the canonical spelling
  // alone; most fields are none of these, and their lengths tell that before any byte is read.
  auto is = [](const std::string& name, std::string_view canonical) {
    return std::memcmp(name.data(), canonical.data(), canonical.size()) == 0;
  };
  FramingFields seen;
  for (const auto& [name, value] : sent_.Fields()) {
    switch (name.size()) {
      case 4:
        seen.date = seen.date || is(name, "Date");
        break;
      case 10:
        if (!seen.connection && is(name, "Connection")) {
          seen.connection = true;
          seen.connection_close = HasToken(value, "close");
        }
        break;
      case 12:
        seen.content_type = seen.content_type || is(name, "Content-Type");
        break;
      case 14:
        seen.content_length = seen.content_length || is(name, "Content-Length");
        break;
      case 16:
        if (!seen.content_encoding && is(name, "Content-Encoding")) {
          seen.content_encoding = true;
          seen.encoded = !value.empty();
        }
        break;
      case 17:
        seen.transfer_encoding = seen.transfer_encoding || is(name, "Transfer-Encoding");
        break;
      default:
        break;
    }
  }
  return seen;
}

base::Result<void> HttpResponse::SendHead(bool final, std::string_view extra_body,
                                          std::string_view sample) {
  head_sent_ = true;
  bool allowed = BodyAllowed();
  // One pass finds the fields the framing depends on; each removal below scans only when the
  // field is there.
  FramingFields seen = ScanFraming();
  // The framing is ours to decide; a handler's Transfer-Encoding is not sent.
  if (seen.transfer_encoding) sent_.Del("Transfer-Encoding");
  std::string_view content_type;
  char length_digits[24];
  std::string_view content_length;
  if (allowed) {
    if (final && declared_length_ < 0 && (!request_.head || buffer_.size() != 0)) {
      content_length = DecimalText(length_digits, buffer_.size());
    }
    if (!seen.content_type && !seen.encoded) {
      std::string_view first = buffer_.size() == 0 ? extra_body : Buffered();
      content_type = DetectContentType(first.empty() ? sample : first);
    }
    if (!final && declared_length_ < 0 && !request_.head) {
      if (request_.version >= 11) {
        chunked_ = true;
      } else {
        close_after_ = true;  // an HTTP/1.0 body of unknown length ends with the connection
      }
    }
  } else {
    if (status_ == 304 && seen.content_type) sent_.Del("Content-Type");
    if (seen.content_length) sent_.Del("Content-Length");
  }
  if (seen.connection_close) close_after_ = true;
  if (request_.stopping != nullptr && *request_.stopping) close_after_ = true;
  // The body is settled now, not after the answer, so that the head can tell the truth about
  // the connection; an answer that closes it need not read the body at all.
  if (!close_after_ && request_.unread_body != nullptr && !request_.unread_body->Settle()) {
    close_after_ = true;
  }
  // A handler's own Connection field must not promise a connection that is about to close.
  if (close_after_ && seen.connection && !seen.connection_close) {
    sent_.Del("Connection");
    seen.connection = false;
  }

  // On the stack: a head of ordinary size costs no allocation.
  fmt::memory_buffer head;
  char code[4];
  std::string_view code_text = DecimalText(code, status_);
  std::string_view reason = ReasonPhrase(status_);
  AppendTo(head, "HTTP/1.1 "sv);
  AppendTo(head, code_text);
  AppendTo(head, " "sv);
  if (reason.empty()) {
    AppendTo(head, "status code "sv);
    AppendTo(head, code_text);
  } else {
    AppendTo(head, reason);
  }
  AppendTo(head, "\r\n"sv);
  const bool check_names = sent_.MayHoldInvalidNames();
  for (const auto& [name, value] : sent_.Fields()) AppendField(head, name, value, check_names);
  if (!content_type.empty()) AppendOwnLine(head, "Content-Type", content_type);
  if (!content_length.empty()) AppendOwnLine(head, "Content-Length", content_length);
  if (chunked_) AppendTo(head, "Transfer-Encoding: chunked\r\n"sv);
  if (!seen.connection) {
    if (close_after_ && request_.version >= 11) {
      AppendTo(head, "Connection: close\r\n"sv);
    } else if (!close_after_ && request_.version < 11) {
      AppendTo(head, "Connection: keep-alive\r\n"sv);
    }
  }
  if (!seen.date) AppendOwnLine(head, "Date", CurrentDateHeader());
  AppendTo(head, "\r\n"sv);
  std::string_view head_text(head.data(), head.size());

  std::string_view body = (allowed && !request_.head) ? Buffered() : "";
  if (body.empty() && allowed && !request_.head) body = extra_body;
  base::Result<void> sent;
  if (body.empty()) {
    sent = sink_.Write({head_text});
  } else if (chunked_) {
    char line[20];
    sent = sink_.Write({head_text, ChunkSizeLine(line, body.size()), body, "\r\n"});
  } else {
    sent = sink_.Write({head_text, body});
  }
  buffer_.clear();
  return sent;
}

base::Result<void> HttpResponse::SendBody(std::string_view data) {
  if (data.empty() || request_.head) return {};
  if (!chunked_) return sink_.Write({data});
  char line[20];
  return sink_.Write({ChunkSizeLine(line, data.size()), data, "\r\n"});
}

// After a failed send the client may hold part of a message, so the connection cannot carry
// another response.
void HttpResponse::Fail() {
  failed_ = true;
  close_after_ = true;
}

}  // namespace web
