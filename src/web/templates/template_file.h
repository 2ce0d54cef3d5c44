#pragma once

#include <sys/stat.h>

#include <kainjow/mustache.hpp>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace web {

// TemplateFile is one template as read from its file: the text, parsed once, and the file's
// modification time and size when it was read, by which a changed file is told.
class TemplateFile final {
 public:
  TemplateFile(std::string path, std::string text, const struct stat& status);

  // Path is the file the template was read from.
  const std::string& Path() const { return path_; }
  // Render renders the template with the values and partials the context gives.
  std::string Render(kainjow::mustache::basic_context<std::string>& context) const;
  // AsPartial is the text the template is included with as a partial: the library parses a
  // partial from its text, ended by a tag that tells the context the partial is done.
  const kainjow::mustache::data& AsPartial() const { return as_partial_; }
  // IsCurrent says whether the file still has the modification time and size it was read with.
  bool IsCurrent(const struct stat& status) const;

 private:
  friend base::Result<std::shared_ptr<const TemplateFile>> ReadTemplateFile(
      const std::string& path);

  std::string path_;
  std::string text_;
  kainjow::mustache::data as_partial_;
  // The parsed template is rendered from many threads at once. Rendering writes to it only to
  // record an error, and with checked partials and no lambdas in the values none can occur.
  mutable kainjow::mustache::mustache parsed_;
  struct timespec modified_;
  off_t size_;
};

// kPartialEnd is the name of the tag that ends every partial's text.
inline constexpr std::string_view kPartialEnd = "\x01partial-end";

// ReadTemplateFile reads and parses the template at path. The error names the file, and for a
// syntax error the line: "templates/page.html:3: Unclosed section \"items\"".
base::Result<std::shared_ptr<const TemplateFile>> ReadTemplateFile(const std::string& path);

}  // namespace web
