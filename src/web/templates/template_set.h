#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"

namespace web {

class TemplateFile;

// TemplateSet is a directory of Mustache templates, one per file: the template "page" is
// page.html, and "{{> layout}}" includes layout.html. Each file is parsed once and kept; in
// development mode a file whose modification time or size changed is read again. Variables are
// HTML-escaped ({{name}}); {{{name}}} and {{& name}} write them as they are. Safe to render from
// many threads at once. The header names neither the template library nor more of JSON than its
// declarations, so that a handler that is given a set compiles fast.
class TemplateSet final {
 public:
  explicit TemplateSet(std::string directory);

  // Load reads and parses the template name, for a site that checks its templates at start-up.
  base::Result<void> Load(std::string_view name);
  // LoadAll loads every .html file under the directory, the first failure (by name) its error.
  base::Result<void> LoadAll();

  // Render renders the template name with the values; throws TemplateError when it is missing
  // or broken, or when one of its partials is.
  std::string Render(std::string_view name, const nlohmann::json& values) const;

  // File is the parsed template name, read now when it is not kept or changed in development
  // mode; throws TemplateError.
  std::shared_ptr<const TemplateFile> File(std::string_view name) const;

 private:
  base::Result<std::shared_ptr<const TemplateFile>> Fetch(std::string_view name) const;

  std::string directory_;
  mutable std::shared_mutex mutex_;
  mutable std::unordered_map<std::string, std::shared_ptr<const TemplateFile>> files_;
};

}  // namespace web
