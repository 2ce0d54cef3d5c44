#include "web/diagnostics/function_name.h"

#include <cctype>
#include <vector>

namespace web {
namespace {

constexpr std::string_view kOperator = "operator";
constexpr std::string_view kOperatorSymbols = "+-*/%^&|~!=<>,";

bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// OperatorLength is the length of the operator function name starting at i ("operator()",
// "operator<<", "operator< " before template arguments), 0 when none starts there. For a
// conversion, new or delete operator it covers the word "operator" only.
std::size_t OperatorLength(std::string_view s, std::size_t i) {
  if (s.substr(i, kOperator.size()) != kOperator) return 0;
  if (i > 0 && IsIdentifierChar(s[i - 1])) return 0;
  std::size_t j = i + kOperator.size();
  if (j < s.size() && IsIdentifierChar(s[j])) return 0;
  std::string_view next = s.substr(j, 2);
  if (next == "()" || next == "[]") return j + 2 - i;
  while (j < s.size() && kOperatorSymbols.find(s[j]) != std::string_view::npos) ++j;
  // "operator<< <int>": the blank separates the operator from its template arguments.
  if (j > i + kOperator.size() && s.substr(j, 2) == " <") ++j;
  return j - i;
}

bool IsOpening(char c) { return c == '<' || c == '(' || c == '[' || c == '{'; }

// GroupEnd is the index just after the bracket group that opens at i; brackets of all kinds nest.
std::size_t GroupEnd(std::string_view s, std::size_t i) {
  int depth = 0;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (std::size_t length = OperatorLength(s, j); length > 0) {
      j += length - 1;
      continue;
    }
    char c = s[j];
    if (IsOpening(c)) {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}' || (c == '>' && s[j - 1] != '-')) {
      if (--depth == 0) return j + 1;
    }
  }
  return s.size();
}

std::string WithoutTags(std::string_view name) {
  std::string out(name);
  if (std::size_t clone = out.find(" [clone "); clone != std::string::npos) out.erase(clone);
  for (std::size_t tag = out.find("[abi:"); tag != std::string::npos;
       tag = out.find("[abi:", tag)) {
    std::size_t end = out.find(']', tag);
    if (end == std::string::npos) break;
    out.erase(tag, end + 1 - tag);
  }
  return out;
}

std::string_view WithoutParameters(std::string_view name) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view qualifier : {" const", " volatile", " &&", " &", " noexcept"}) {
      if (name.ends_with(qualifier)) {
        name.remove_suffix(qualifier.size());
        trimmed = true;
      }
    }
  }
  if (!name.ends_with(')')) return name;
  int depth = 0;
  for (std::size_t j = name.size(); j-- > 0;) {
    if (name[j] == ')') {
      ++depth;
    } else if (name[j] == '(' && --depth == 0) {
      std::string_view before = name.substr(0, j);
      // A bare "operator()" has no parameter list left to drop.
      bool is_call_operator =
          before.ends_with(kOperator) && OperatorLength(name, j - kOperator.size()) > 0;
      return is_call_operator ? name : before;
    }
  }
  return name;
}

// SplitScopes splits a qualified name at each "::" outside brackets; a return type in front of
// the name (ended by a blank outside brackets) is left out.
std::vector<std::string_view> SplitScopes(std::string_view s) {
  std::vector<std::string_view> scopes;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    if (std::size_t length = OperatorLength(s, i); length > 0) {
      i += length;
      // A conversion, new or delete operator is the last scope, blanks and all.
      if (length == kOperator.size() && i < s.size() && s[i] == ' ') i = s.size();
      continue;
    }
    char c = s[i];
    if (IsOpening(c)) {
      i = GroupEnd(s, i);
      continue;
    }
    if (c == ' ') {
      scopes.clear();
      start = i + 1;
    } else if (c == ':' && s.substr(i, 2) == "::") {
      scopes.push_back(s.substr(start, i - start));
      start = i + 2;
      ++i;
    }
    ++i;
  }
  scopes.push_back(s.substr(start));
  return scopes;
}

enum class ScopeKind { kNamespace, kType, kLambda };

struct Scope {
  std::string text;  // empty for an anonymous namespace
  ScopeKind kind;
};

Scope ParseScope(std::string_view s) {
  if (s == "(anonymous namespace)") return {"", ScopeKind::kNamespace};
  if (s.starts_with("{lambda")) {
    std::size_t hash = s.rfind('#');
    std::string_view number =
        hash == std::string_view::npos ? "" : s.substr(hash + 1, s.size() - hash - 2);
    return {"lambda" + std::string(number), ScopeKind::kLambda};
  }
  std::string text;
  bool decorated = false;
  for (std::size_t i = 0; i < s.size();) {
    if (std::size_t length = OperatorLength(s, i); length > 0) {
      std::string_view op = s.substr(i, length);
      if (op.ends_with(' ')) op.remove_suffix(1);
      text += op;
      i += length;
      continue;
    }
    if (s[i] == '<' || s[i] == '(') {
      i = GroupEnd(s, i);
      decorated = true;
      continue;
    }
    text += s[i++];
  }
  bool lower_case =
      !text.empty() && (std::islower(static_cast<unsigned char>(text[0])) || text[0] == '_');
  return {text, lower_case && !decorated ? ScopeKind::kNamespace : ScopeKind::kType};
}

}  // namespace

std::string ShortFunctionName(std::string_view demangled) {
  std::string name = WithoutTags(demangled);
  std::vector<Scope> scopes;
  for (std::string_view scope : SplitScopes(WithoutParameters(name))) {
    scopes.push_back(ParseScope(scope));
  }
  std::size_t first = scopes.size() - 1;
  for (std::size_t k = 0; k + 1 < scopes.size(); ++k) {
    bool names_lambda = scopes[k + 1].kind == ScopeKind::kLambda && !scopes[k].text.empty();
    if (scopes[k].kind != ScopeKind::kNamespace || names_lambda) {
      first = k;
      break;
    }
  }
  std::string result;
  for (std::size_t k = first; k < scopes.size(); ++k) {
    bool lambda_body = k + 1 == scopes.size() && k > first &&
                       scopes[k - 1].kind == ScopeKind::kLambda && scopes[k].text == "operator()";
    if (lambda_body) continue;
    if (!result.empty()) result += "::";
    result += scopes[k].text;
  }
  return result;
}

}  // namespace web
