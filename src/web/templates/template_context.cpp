/*
 * Resolves names while one template renders, keeping a stack of the templates being rendered.
 * get_partial pushes a partial, and the tag that ends the partial's text, looked up through get,
 * pops it again. The stack's size gives the nesting limit, and its top names the including file in
 * errors.
 */
#include "web/templates/template_context.h"

#include <fmt/format.h>

#include <utility>

#include "web/templates/template_error.h"
#include "web/templates/template_file.h"
#include "web/templates/template_set.h"

namespace web {

TemplateContext::TemplateContext(const TemplateSet& templates,
                                 std::shared_ptr<const TemplateFile> root,
                                 const kainjow::mustache::data* values)
    : kainjow::mustache::context<std::string>(values),
      templates_(templates),
      root_(std::move(root)),
      open_{root_.get()} {}

const kainjow::mustache::data* TemplateContext::get(const std::string& name) const {
  if (name == kPartialEnd) {
    // The root stays at the bottom, so that open_.back() in get_partial is valid.
    if (open_.size() > 1) open_.pop_back();
    return nullptr;
  }
  return kainjow::mustache::context<std::string>::get(name);
}

const kainjow::mustache::data* TemplateContext::get_partial(const std::string& name) const {
  const std::string& including = open_.back()->Path();
  std::string partial_name = name;
  if (name.starts_with('*')) {
    const kainjow::mustache::data* value = get(name.substr(1));
    if (value == nullptr || !value->is_string()) {
      throw TemplateError(fmt::format("{}: {{{{>{}}}}}: \"{}\" names no template", including, name,
                                      name.substr(1)));
    }
    partial_name = value->string_value();
  }
  // The root counts as one: 32 partials may be open at once, and the 33rd throws.
  if (open_.size() > kMaxPartialDepth) {
    throw TemplateError(fmt::format("{}: {{{{>{}}}}}: partials nested deeper than {}", including,
                                    name, kMaxPartialDepth));
  }
  // The map's shared pointer keeps the file alive for the raw pointer put on open_.
  std::shared_ptr<const TemplateFile>& partial = partials_[partial_name];
  if (partial == nullptr) partial = templates_.File(partial_name);
  open_.push_back(partial.get());
  return &partial->AsPartial();
}

}  // namespace web
