// Routes for the upload tests: a multipart form read into the run directory's uploads/ folder
// under small limits, answered with one line per field and file.
#include <filesystem>
#include <string>
#include <utility>

#include "test_routes.h"
#include "web/http/request.h"
#include "web/toolkit/multipart_reader.h"

namespace {

testing_support::TestRoutes routes([](web::Application&, web::RouteTable& table) {
  table.Register("POST", "/_test/upload", {[](web::Request& request) {
                   web::MultipartOptions options;
                   options.max_file_size = 1 << 20;
                   options.max_request_size = 4 << 20;
                   base::Result<web::MultipartForm> form =
                       web::ReadMultipartForm(request, "uploads", options);
                   if (!form) return std::make_pair(form.Err().code, form.Err().message);
                   std::string answer;
                   for (const web::FormField& field : form->fields) {
                     answer += "field " + field.name + "=" + field.value + "\n";
                   }
                   for (const web::UploadedFile& file : form->files) {
                     answer += "file " + file.field + " " + file.client_name + " " +
                               file.content_type + " " + std::to_string(file.size) + " " +
                               std::filesystem::path(file.path).filename().string() + "\n";
                   }
                   return std::make_pair(200, answer);
                 }});
});

}  // namespace
