#pragma once

#include <string>

#include "base/result.h"
#include "web/templates/template_set.h"
#include "web/toolkit/upload_folder.h"

namespace guestbook {

// SiteFiles are the guestbook's files: its page templates and the folder its pictures go to.
// RegisterRoutes makes the one instance and provides it to the handlers.
class SiteFiles {
 public:
  // The templates are the guestbook/ folder of template_path; relative paths are taken from the
  // run directory.
  SiteFiles(const std::string& template_path, std::string upload_dir);

  // Prepare loads every template, so that a broken or missing one stops the start with its file
  // and line, and makes the upload folder when it is missing.
  base::Result<void> Prepare();

  const web::TemplateSet& Templates() const { return templates_; }
  const std::string& UploadDir() const { return uploads_.Path(); }

 private:
  web::TemplateSet templates_;
  web::UploadFolder uploads_;
};

}  // namespace guestbook
