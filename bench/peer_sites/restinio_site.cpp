// The benchmark site on RESTinio: GET /test, files from public/ (sent with sendfile), the
// fallback page for any other path and GET /db, with a log line for every request. THREADS io
// threads share one asio context; each handler runs on the thread that read the request.
#include <sys/stat.h>

#include <random>
#include <restinio/all.hpp>

#include "request_log.h"
#include "site_settings.h"
#include "world_row.h"

namespace {

using Router = restinio::router::express_router_t<>;
struct Traits : restinio::default_traits_t {
  using request_handler_t = Router;
};

bool IsFile(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::size_t FileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
}

std::string Remote(const restinio::request_handle_t& req) {
  return req->remote_endpoint().address().to_string();
}

}  // namespace

int main() {
  const peer_site::Settings settings;
  peer_site::RequestLog log(settings.log_path);
  const std::string fallback = settings.root + "/static/templates/404.html";
  auto answer = [&](const restinio::request_handle_t& req, restinio::http_status_line_t status,
                    bool identified) {
    auto response = req->create_response(std::move(status));
    if (identified) {
      response.append_header(restinio::http_field::server, settings.server);
      response.append_header("X-App", settings.tagline);
    }
    response.append_header_date_field();
    return response;
  };
  auto logged = [&](const restinio::request_handle_t& req, int status, std::size_t bytes) {
    log.Line(Remote(req), req->header().method().c_str(),
             std::string(req->header().request_target()), status, bytes);
    return restinio::request_accepted();
  };

  auto router = std::make_unique<Router>();
  router->http_get("/test", [&](auto req, auto) {
    const std::string body = "This is a response";
    answer(req, restinio::status_ok(), true)
        .append_header(restinio::http_field::content_type, "text/plain; charset=utf-8")
        .set_body(body)
        .done();
    return logged(req, 200, body.size());
  });
  router->http_get("/db", [&](auto req, auto) {
    thread_local std::minstd_rand generator{std::random_device{}()};
    std::string error;
    const auto row = peer_site::Query(
        std::uniform_int_distribution<long long>(1, settings.rows)(generator), error);
    if (!row) {
      const bool failed = !error.empty();
      answer(req, failed ? restinio::status_internal_server_error() : restinio::status_not_found(),
             true)
          .set_body(failed ? error : std::string("no row"))
          .done();
      return logged(req, failed ? 500 : 404, error.size());
    }
    const std::string body = peer_site::Json(*row);
    answer(req, restinio::status_ok(), true)
        .append_header(restinio::http_field::content_type, "application/json; charset=utf-8")
        .set_body(body)
        .done();
    return logged(req, 200, body.size());
  });
  // Files from public go out as they are; any other path gets the fallback page.
  router->non_matched_request_handler([&](auto req) {
    const std::string file =
        peer_site::PublicFile(settings.root, std::string(req->header().path()));
    const bool found = IsFile(file);
    const std::string& path = found ? file : fallback;
    const std::size_t size = FileSize(path);
    answer(req, restinio::status_ok(), !found)
        .append_header(restinio::http_field::content_type,
                       found ? "text/plain; charset=utf-8" : "text/html; charset=utf-8")
        .set_body(restinio::sendfile(path))
        .done();
    return logged(req, 200, size);
  });

  restinio::run(restinio::on_thread_pool<Traits>(settings.threads)
                    .port(static_cast<std::uint16_t>(settings.port))
                    .address("127.0.0.1")
                    // The head and a file's body go out in separate writes; without this the
                    // body waits for the client's delayed acknowledgement of the head.
                    .socket_options_setter([](auto& options) {
                      options.set_option(restinio::asio_ns::ip::tcp::no_delay{true});
                    })
                    .request_handler(std::move(router)));
  return 0;
}
