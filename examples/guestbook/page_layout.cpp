/*
 * Builds a whole HTML document around a body the caller has already rendered, and labels the
 * response to match. The text grows by appending, so the order of the steps is the order in the
 * document. Only the title is escaped here; text within the body must be escaped before it
 * arrives.
 */
#include "examples/guestbook/page_layout.h"

#include "base/html_escape.h"

namespace guestbook {
namespace {

constexpr std::string_view kStyle = R"(
  body { max-width: 40rem; margin: 2rem auto; padding: 0 1rem;
         font: 16px/1.5 system-ui, sans-serif; color: #1f2933; background: #f6f7f9; }
  h1 { font-size: 1.6rem; }
  .flash { padding: 0.6rem 1rem; border-radius: 6px; background: #e3f4e9; color: #1e5a36; }
  .entry { margin: 1rem 0; padding: 0.8rem 1rem; border-radius: 8px; background: #fff;
           border: 1px solid #e4e7eb; }
  .entry p { margin: 0.3rem 0 0; white-space: pre-wrap; }
  .meta { color: #52606d; font-size: 0.9rem; }
  form { display: grid; gap: 0.5rem; margin: 1.5rem 0; }
  input, textarea, button { font: inherit; padding: 0.4rem 0.6rem; }
  button { justify-self: start; }
)";

}  // namespace

std::string HtmlPage(web::ResponseTracker& resp, std::string_view title,
                     std::string_view body_html) {
  resp.Headers().Set("Content-Type", "text/html; charset=utf-8");
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  // Unescaped, a title holding a closing title tag would end the element, and the rest would be
  // read as markup.
  page += "<title>" + base::EscapeHtml(title) + "</title>\n<style>";
  page += kStyle;
  page += "</style>\n</head>\n<body>\n";
  page += body_html;
  page += "\n</body>\n</html>\n";
  return page;
}

}  // namespace guestbook
