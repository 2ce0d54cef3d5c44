#pragma once

#include <kainjow/mustache.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace web {

class TemplateFile;
class TemplateSet;

// kMaxPartialDepth is how deeply partials may include one another: enough for a layout and a
// recursive list, and it ends a partial that includes itself long before the stack does.
inline constexpr std::size_t kMaxPartialDepth = 32;

// TemplateContext is what one rendering of a template looks names up in: the values, and
// partials from the template set's directory rather than from the values. "{{>*name}}" includes
// the partial the value name names (Mustache's optional dynamic names), so that a
// layout can include the page it is given. A partial nested deeper than kMaxPartialDepth,
// missing or broken throws TemplateError.
class TemplateContext final : public kainjow::mustache::context<std::string> {
 public:
  TemplateContext(const TemplateSet& templates, std::shared_ptr<const TemplateFile> root,
                  const kainjow::mustache::data* values);

  // get finds a value; the tag that ends a partial's text closes the partial instead.
  const kainjow::mustache::data* get(const std::string& name) const override;
  // get_partial reads the partial from the template set.
  const kainjow::mustache::data* get_partial(const std::string& name) const override;

 private:
  const TemplateSet& templates_;
  // The library calls these lookups through const; both are this rendering's own. open_ holds
  // the template being rendered and the partials it is inside. partials_ keeps each partial by
  // name as first read, so that a page is rendered from one version of every file even while
  // one changes, and a partial in a list is looked up once.
  std::shared_ptr<const TemplateFile> root_;
  mutable std::vector<const TemplateFile*> open_;
  mutable std::unordered_map<std::string, std::shared_ptr<const TemplateFile>> partials_;
};

}  // namespace web
