// The benchmark site on Drogon, doing our server's work: GET /test, files from public/ (then
// static/), the fallback page with status 200 for any other path and GET /db, with our request
// lines on standard output: "Started" when a request is routed, "[Static] Serving" for a file
// or the fallback page, "Completed" when its answer goes out, each in one write.
//
// THREADS io loops, each accepting on its own SO_REUSEPORT socket and serving its connections;
// the main thread runs Drogon's timers only. Drogon keeps a file's answer in memory for 5 s by
// default; a negative cache time turns that off, so every file request stats and reads its file
// again, and the fallback page is read per request by the default handler, as ours does. The
// database page blocks its io loop for the query, as the other C++ peers do.
#include <drogon/drogon.h>
#include <sys/stat.h>

#include <random>

#include "site_settings.h"
#include "stdout_log.h"
#include "world_row.h"

namespace {

using drogon::HttpRequestPtr;
using drogon::HttpResponse;
using drogon::HttpResponsePtr;
using Callback = std::function<void(const HttpResponsePtr&)>;

const peer_site::StdoutLog kLog("[drogon] ");

bool IsFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The address our log names: X-Real-IP, else X-Forwarded-For, else the peer.
std::string ClientAddress(const HttpRequestPtr& req) {
  if (const std::string& real_ip = req->getHeader("x-real-ip"); !real_ip.empty()) return real_ip;
  if (const std::string& forwarded = req->getHeader("x-forwarded-for"); !forwarded.empty()) {
    return forwarded;
  }
  return req->peerAddr().toIpPort();
}

}  // namespace

// Writes the serving line for a file of public/ that Drogon's file router is about to send.
class ServingLine : public drogon::HttpMiddleware<ServingLine> {
 public:
  void invoke(const HttpRequestPtr& req, drogon::MiddlewareNextCallback&& next,
              drogon::MiddlewareCallback&& done) override {
    kLog.Serving(req->path());
    next(std::move(done));
  }
};

int main() {
  const peer_site::Settings settings;
  const std::string static_dir = settings.root + "/static";
  const std::string fallback = static_dir + "/templates/404.html";
  auto identified = [&](const HttpResponsePtr& resp) {
    resp->addHeader("X-App", settings.tagline);
    return resp;
  };

  // Drogon's own messages go to standard error, out of the request lines.
  trantor::Logger::setOutputFunction(
      [](const char* text, std::uint64_t length) { (void)!::write(2, text, length); }, [] {});
  auto& app = drogon::app();
  app.setLogLevel(trantor::Logger::kWarn)
      .setThreadNum(static_cast<std::size_t>(settings.threads))
      .addListener("127.0.0.1", static_cast<std::uint16_t>(settings.port))
      .setServerHeaderField(settings.server)
      .setStaticFilesCacheTime(-1);

  app.registerPreRoutingAdvice([](const HttpRequestPtr& req) {
    kLog.Started(req->methodString(), req->path(), ClientAddress(req));
  });
  app.registerPreSendingAdvice([](const HttpRequestPtr& req, const HttpResponsePtr& resp) {
    const auto elapsed = trantor::Date::now().microSecondsSinceEpoch() -
                         req->creationDate().microSecondsSinceEpoch();
    kLog.Completed(resp->statusCode(), drogon::statusCodeToString(resp->statusCode()),
                   std::chrono::microseconds(elapsed));
  });

  // Ours and nginx look every path up in public/ and then static/ before its route runs; Drogon
  // routes a registered path first, so its pages make the same two lookups themselves (the run
  // directory holds neither file).
  const std::string public_dir = settings.root + "/public";
  auto looked_up = [&](const HttpRequestPtr& req) {
    return IsFile(public_dir + req->path()) || IsFile(static_dir + req->path());
  };
  auto test_page = [&](const HttpRequestPtr& req, Callback&& callback) {
    (void)looked_up(req);
    auto resp = HttpResponse::newHttpResponse();
    resp->setContentTypeCode(drogon::CT_TEXT_PLAIN);
    resp->setBody("This is a response");
    callback(identified(resp));
  };
  auto db_page = [&](const HttpRequestPtr& req, Callback&& callback) {
    (void)looked_up(req);
    thread_local std::minstd_rand generator{std::random_device{}()};
    std::string error;
    const auto row = peer_site::Query(
        std::uniform_int_distribution<long long>(1, settings.rows)(generator), error);
    auto resp = HttpResponse::newHttpResponse();
    if (!row) {
      resp->setStatusCode(error.empty() ? drogon::k404NotFound : drogon::k500InternalServerError);
      resp->setBody(error.empty() ? std::string("no row") : error);
    } else {
      resp->setContentTypeCode(drogon::CT_APPLICATION_JSON);
      resp->setBody(peer_site::Json(*row));
    }
    callback(identified(resp));
  };
  app.registerHandler("/test", std::move(test_page), {drogon::Get});
  app.registerHandler("/db", std::move(db_page), {drogon::Get});

  // Every path is looked up in public/ first, by Drogon's file router, any file type. Naming the
  // middleware by its class also makes sure its registration is compiled in.
  app.addALocation("/", "", public_dir, true, true, true,
                   {ServingLine::classTypeName()});
  // What public/ does not hold: a file of static/ with our identification, else the fallback.
  app.setDefaultHandler([&](const HttpRequestPtr& req, Callback&& callback) {
    const std::string& path = req->path();
    const std::string file = static_dir + path;
    if (path.find("..") == std::string::npos && IsFile(file)) {
      kLog.Serving(path);
      callback(identified(HttpResponse::newFileResponse(file, "", drogon::CT_NONE, "", req)));
      return;
    }
    kLog.Serving("templates/404.html");
    callback(
        identified(HttpResponse::newFileResponse(fallback, "", drogon::CT_TEXT_HTML, "", req)));
  });
  app.run();
  return 0;
}
