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
#include "examples/guestbook/guestbook_entry.h"
#include "examples/guestbook/page_layout.h"
#include "web/steps/csrf/csrf_token.h"
#include "web/toolkit/form_body.h"
#include "web/toolkit/redirect.h"

namespace guestbook {
namespace {

// How many entries the guestbook shows.
constexpr std::int64_t kShownEntries = 20;
// The longest name and message accepted, in bytes; the name also travels in the session cookie.
constexpr std::size_t kMaxAuthor = 80;
constexpr std::size_t kMaxMessage = 2000;
// The largest form body read; anything longer cannot hold an acceptable entry.
constexpr web::ToolkitOptions kFormLimits{.body_limit = 16 * 1024};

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

std::string RenderForm(std::string_view author, std::string_view csrf_field) {
  return fmt::format(
      "<form method=\"post\" action=\"/guestbook\">\n{}\n"
      "<input name=\"author\" placeholder=\"Your name\" maxlength=\"{}\" value=\"{}\">\n"
      "<textarea name=\"message\" rows=\"4\" placeholder=\"Your message\" maxlength=\"{}\">"
      "</textarea>\n<button>Sign the guestbook</button>\n</form>\n",
      csrf_field, kMaxAuthor, base::EscapeHtml(author), kMaxMessage);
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

// NotText refuses a form whose fields are not UTF-8 text, which the database would refuse too.
void NotText(web::ResponseTracker& resp) {
  const std::string page = HtmlPage(resp, "Not signed",
                                    "<h1>Not signed</h1>\n<p>The name or the message is not valid "
                                    "UTF-8 text. Please send the form from a page in UTF-8.</p>\n"
                                    "<p><a href=\"/guestbook\">Back to the guestbook</a></p>");
  resp.WriteStatus(400);
  resp.WriteBody(page);
}

std::pair<int, std::string> NotFound(web::ResponseTracker& resp) {
  return {404, HtmlPage(resp, "No such entry",
                        "<h1>No such entry</h1>\n<p><a href=\"/guestbook\">Back to the "
                        "guestbook</a></p>")};
}

}  // namespace

void GoToGuestbook(web::ResponseTracker& resp) { web::Redirect(resp, "/guestbook"); }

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
  body += RenderForm(Text(session.Get("author").value_or("")), web::CsrfField(session));
  for (const GuestbookEntry& entry : *entries) body += RenderEntry(entry);
  return HtmlPage(resp, "Guestbook", body);
}

void SignGuestbook(web::ResponseTracker& resp, web::Request& req, web::Session& session,
                   orm::DatabaseEngine& db) {
  // A body over the limit, or cut off, may end inside a character; it is refused for its length.
  const base::Result<web::FormValues> form = web::ReadForm(req, kFormLimits);
  const bool complete = form.Ok();
  const std::string author = complete ? form->Get("author").value_or("") : "";
  const std::string message = complete ? form->Get("message").value_or("") : "";
  if (!base::IsUtf8(author) || !base::IsUtf8(message)) return NotText(resp);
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
  web::Redirect(resp, "/guestbook");
}

std::pair<int, std::string> ShowEntry(web::ResponseTracker& resp, web::RouteParams& params,
                                      orm::DatabaseEngine& db) {
  const std::string_view text = params.Get("id");
  std::int64_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return NotFound(resp);
  auto found = db.Get<GuestbookEntry>(id);
  if (!found) Fail(found.Err());
  const std::optional<GuestbookEntry>& entry = *found;
  if (!entry) return NotFound(resp);
  return {200, HtmlPage(resp, "Entry by " + entry->Author,
                        RenderEntry(*entry) +
                            "<p><a href=\"/guestbook\">Back to the guestbook</a></p>")};
}

}  // namespace guestbook
