#include "examples/guestbook/pages.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <charconv>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "base/html_escape.h"
#include "base/utf8.h"
#include "examples/guestbook/form_values.h"
#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/page_layout.h"

namespace guestbook {
namespace {

// How many entries the guestbook shows.
constexpr std::int64_t kShownEntries = 20;
// The longest name and message accepted, in bytes; the name also travels in the session cookie.
constexpr std::size_t kMaxAuthor = 80;
constexpr std::size_t kMaxMessage = 2000;
// The largest form body read; anything longer cannot hold an acceptable entry.
constexpr std::size_t kMaxFormBody = 16 * 1024;

// Fail ends a request whose database operation failed; the recovery step answers it with 500.
[[noreturn]] void Fail(const base::Error& error) {
  throw std::runtime_error("guestbook database: " + error.message);
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// Text shows a session value as text: a string as it is, anything else as JSON.
std::string Text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string FormatTime(std::int64_t unix_seconds) {
  return fmt::format("{:%Y-%m-%d %H:%M} UTC", fmt::gmtime(static_cast<std::time_t>(unix_seconds)));
}

std::string RenderEntry(const GuestbookEntry& entry) {
  return fmt::format(
      "<article class=\"entry\"><strong>{}</strong> <a class=\"meta\" "
      "href=\"/guestbook/entries/{}\">{}</a><p>{}</p></article>\n",
      base::EscapeHtml(entry.Author), entry.Id, FormatTime(entry.CreatedAt),
      base::EscapeHtml(entry.Message));
}

std::string RenderForm(std::string_view author) {
  return fmt::format(
      "<form method=\"post\" action=\"/guestbook\">\n"
      "<input name=\"author\" placeholder=\"Your name\" maxlength=\"{}\" value=\"{}\">\n"
      "<textarea name=\"message\" rows=\"4\" placeholder=\"Your message\" maxlength=\"{}\">"
      "</textarea>\n<button>Sign the guestbook</button>\n</form>\n",
      kMaxAuthor, base::EscapeHtml(author), kMaxMessage);
}

// Problem says why the entry cannot be stored, or nullopt when it can.
std::optional<std::string> Problem(const GuestbookEntry& entry) {
  if (entry.Author.empty()) return "Please sign with your name.";
  if (entry.Message.empty()) return "Please write a message.";
  if (entry.Author.size() > kMaxAuthor) {
    return fmt::format("Please keep your name to {} characters.", kMaxAuthor);
  }
  if (entry.Message.size() > kMaxMessage) {
    return fmt::format("Please keep your message to {} characters.", kMaxMessage);
  }
  return std::nullopt;
}

// SeeOther redirects the browser, which follows with a GET (RFC 9110, section 15.4.4).
std::pair<int, std::string> SeeOther(web::ResponseTracker& resp, std::string_view location) {
  resp.Headers().Set("Location", location);
  return {303, ""};
}

// NotText refuses a form whose fields are not UTF-8 text, which the database would refuse too.
std::pair<int, std::string> NotText(web::ResponseTracker& resp) {
  return {400, HtmlPage(resp, "Not signed",
                        "<h1>Not signed</h1>\n<p>The name or the message is not valid UTF-8 "
                        "text. Please send the form from a page in UTF-8.</p>\n<p><a "
                        "href=\"/guestbook\">Back to the guestbook</a></p>")};
}

std::pair<int, std::string> NotFound(web::ResponseTracker& resp) {
  return {404, HtmlPage(resp, "No such entry",
                        "<h1>No such entry</h1>\n<p><a href=\"/guestbook\">Back to the "
                        "guestbook</a></p>")};
}

}  // namespace

std::pair<int, std::string> GoToGuestbook(web::ResponseTracker& resp) {
  return SeeOther(resp, "/guestbook");
}

std::string ShowGuestbook(web::ResponseTracker& resp, web::Session& session,
                          orm::DatabaseEngine& db) {
  auto entries = GuestbookEntry::Latest(db, kShownEntries);
  if (!entries) Fail(entries.Err());
  std::string body = "<h1>Guestbook</h1>\n";
  if (auto flashes = session.Flashes()) {
    for (const nlohmann::json& flash : *flashes) {
      body += "<p class=\"flash\">" + base::EscapeHtml(Text(flash)) + "</p>\n";
    }
  }
  body += RenderForm(Text(session.Get("author").value_or("")));
  for (const GuestbookEntry& entry : *entries) body += RenderEntry(entry);
  return HtmlPage(resp, "Guestbook", body);
}

std::pair<int, std::string> SignGuestbook(web::ResponseTracker& resp, web::Request& req,
                                          web::Session& session, orm::DatabaseEngine& db) {
  const FormValues form = FormValues::Parse(req.Body(kMaxFormBody));
  const std::string author = form.Get("author");
  const std::string message = form.Get("message");
  // A body cut off at the limit may end inside a character; it is refused for its length.
  const bool complete = req.BodyComplete();
  if (complete && (!base::IsUtf8(author) || !base::IsUtf8(message))) return NotText(resp);
  GuestbookEntry entry;
  entry.Author = Trimmed(author);
  entry.Message = Trimmed(message);
  entry.CreatedAt = std::time(nullptr);
  std::optional<std::string> problem =
      complete ? Problem(entry) : "Please keep your message shorter.";
  if (problem) {
    session.AddFlash(*problem);
  } else {
    if (auto inserted = entry.Insert(db); !inserted) Fail(inserted.Err());
    session.Set("author", entry.Author);
    session.AddFlash("Thank you for signing, " + entry.Author + ".");
  }
  return SeeOther(resp, "/guestbook");
}

std::pair<int, std::string> ShowEntry(web::ResponseTracker& resp, web::RouteParams& params,
                                      orm::DatabaseEngine& db) {
  const std::string_view text = params.Get("id");
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return NotFound(resp);
  auto found = GuestbookEntry::Find(db, id);
  if (!found) Fail(found.Err());
  const std::optional<GuestbookEntry>& entry = *found;
  if (!entry) return NotFound(resp);
  return {200, HtmlPage(resp, "Entry by " + entry->Author,
                        RenderEntry(*entry) +
                            "<p><a href=\"/guestbook\">Back to the guestbook</a></p>")};
}

}  // namespace guestbook
