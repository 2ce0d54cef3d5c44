// The benchmark site on cpp-httplib: GET /test, files from public/ (its mount point), the
// fallback page for any other path and GET /db, with a log line for every request. A thread pool
// of THREADS threads, each serving one connection at a time (the library's model).
#include <httplib.h>

#include <fstream>
#include <random>
#include <sstream>

#include "request_log.h"
#include "site_settings.h"
#include "world_row.h"

int main() {
  const peer_site::Settings settings;
  peer_site::RequestLog log(settings.log_path);
  const std::string fallback = settings.root + "/static/templates/404.html";
  auto identify = [&](httplib::Response& res) {
    res.set_header("Server", settings.server);
    res.set_header("X-App", settings.tagline);
  };

  httplib::Server server;
  server.new_task_queue = [&] { return new httplib::ThreadPool(settings.threads); };
  // The head and the body go out in separate writes; without this the body waits for the
  // client's delayed acknowledgement of the head.
  server.set_tcp_nodelay(true);
  server.set_file_extension_and_mimetype_mapping("txt", "text/plain; charset=utf-8");
  server.set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");
  server.set_mount_point("/", settings.root + "/public");
  server.set_logger([&](const httplib::Request& req, const httplib::Response& res) {
    log.Line(req.remote_addr, req.method, req.target, res.status, res.body.size());
  });
  server.Get("/test", [&](const httplib::Request&, httplib::Response& res) {
    identify(res);
    res.set_content("This is a response", "text/plain; charset=utf-8");
  });
  server.Get("/db", [&](const httplib::Request&, httplib::Response& res) {
    thread_local std::minstd_rand generator{std::random_device{}()};
    identify(res);
    std::string error;
    const auto row = peer_site::Query(
        std::uniform_int_distribution<long long>(1, settings.rows)(generator), error);
    if (!row) {
      res.status = error.empty() ? 404 : 500;
      res.set_content(error.empty() ? "no row" : error, "text/plain; charset=utf-8");
      return;
    }
    res.set_content(peer_site::Json(*row), "application/json; charset=utf-8");
  });
  // Paths the mount point has no file for: the fallback page, read for every request.
  server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    identify(res);
    std::ifstream page(fallback, std::ios::binary);
    std::ostringstream body;
    body << page.rdbuf();
    res.set_content(body.str(), "text/html; charset=utf-8");
  });
  return server.listen("127.0.0.1", settings.port) ? 0 : 1;
}
