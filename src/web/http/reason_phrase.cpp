/*
 * Picks the phrase for a status line in two steps: a switch answers the codes listed here, and
 * every other code is passed to StatusText, whose result is returned unchanged. An empty text from
 * there therefore stays empty for the caller.
 */
#include "web/http/reason_phrase.h"

#include "web/http/status_text.h"

namespace web {

std::string_view ReasonPhrase(int code) {
  // The codes the log's table lacks or words the older way; the rest agree with it.
  switch (code) {
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 308:
      return "Permanent Redirect";
    case 413:
      return "Content Too Large";
    case 414:
      return "URI Too Long";
    case 416:
      return "Range Not Satisfiable";
    case 421:
      return "Misdirected Request";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 451:
      return "Unavailable For Legal Reasons";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    // A code with its own case never reaches StatusText: 413 is worded here, 404 there.
    default:
      return StatusText(code);
  }
}

}  // namespace web
