#include "web/transport/http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "base/duration.h"
#include "log/standard_log.h"
#include "web/transport/connection_limit.h"
#include "web/transport/connection_registry.h"
#include "web/transport/deadline.h"
#include "web/transport/fiber.h"
#include "web/transport/fiber_stack.h"
#include "web/transport/http_connection.h"
#include "web/transport/listener.h"
#include "web/transport/refusal_log.h"
#include "web/transport/socket_watch.h"
#include "web/transport/stop_signal_watch.h"

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr int kKeepAlivePeriodSeconds = 180;
// How often a stopping server looks whether its connections are done; each look also ends the
// connections that have come to wait for a request since the last.
constexpr std::chrono::milliseconds kDrainCheck(20);
// How long the first thread serves its connections before it tries again to start a fiber of
// the server's own after memory ran out.
constexpr std::chrono::milliseconds kFiberRetry(10);
// The most connections the accepting fiber takes in one turn of the first thread's loop. A turn
// of a thread serving thousands of busy connections lasts tens of milliseconds, so a small run
// left clients of a connection burst waiting seconds in the backlog; a run this long costs the
// first thread's connections some 10 ms once, and only while a burst lasts.
constexpr int kAcceptsPerTurn = 1024;
// How long connections cut off at the shutdown timeout get to unwind before the threads stop.
constexpr std::chrono::seconds kCutOffGrace(1);
// How long after the cut-off the process may take to end (the database pool stops meanwhile)
// before the stop watch ends it, whatever its threads are stuck in.
constexpr std::chrono::seconds kExitGrace(1);

// TemporaryAcceptError reports accept failures that go away on their own (descriptors or
// memory running out, a connection aborted before it was taken).
bool TemporaryAcceptError(const boost::system::error_code& error) {
  switch (error.value()) {
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case EINTR:
    case EAGAIN:
      return error.category() == boost::system::system_category();
    default:
      return false;
  }
}

void SetConnectionOptions(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  int period = kKeepAlivePeriodSeconds;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &period, sizeof period);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &period, sizeof period);
}

void RethrowFailure(std::exception_ptr failure) {
  if (failure) std::rethrow_exception(failure);
}

// HttpServer is one run of ServeHttp: the threads' event loops, the listener, the open
// connections and the stop.
class HttpServer {
 public:
  HttpServer(std::string_view address, const ServerOptions& options, RequestHandler handler,
             logging::LogWriter& log)
      : address_(address),
        options_(options),
        handler_(std::move(handler)),
        log_(log),
        connection_limit_(options.max_connections > 0 ? options.max_connections
                                                      : DerivedConnectionLimit()),
        registry_(static_cast<std::size_t>(std::max(options.threads, 1))),
        contexts_(MakeContexts(std::max(options.threads, 1))),
        acceptor_(*contexts_[0]) {}

  base::Result<void> Run() {
    if (base::Result<void> listening = OpenListener(acceptor_, address_); !listening) {
      return listening;
    }
    // Accept's runs of accepts must end where the backlog does, never block the thread.
    boost::system::error_code mode_error;
    acceptor_.non_blocking(true, mode_error);
    if (mode_error) return base::Error{"listen tcp " + address_ + ": " + mode_error.message()};
    // The signal is taken on a thread of its own and handed to the first thread's loop, where
    // the stop's state lives.
    stop_watch_.emplace([this] { asio::post(*contexts_[0], [this] { BeginStop(); }); },
                        StopLimit());
    std::vector<std::thread> workers;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    for (auto& context : contexts_) guards.push_back(asio::make_work_guard(*context));
    for (size_t i = 1; i < contexts_.size(); ++i) workers.emplace_back([this, i] { RunLoop(i); });
    RunLoop(0);
    for (auto& worker : workers) worker.join();
    if (fatal_.empty()) return {};
    return base::Error{fatal_};
  }

 private:
  // RunLoop runs the thread's event loop until the server stops. An operation that cannot be
  // started for want of memory throws out of the loop once the connection it was for has been
  // unwound: that one connection is lost, the loop goes on. The first thread also keeps the
  // server's own fibers running.
  void RunLoop(size_t thread) {
    asio::io_context& context = *contexts_[thread];
    SocketWatch watch(context);
    while (!context.stopped()) {
      try {
        if (thread == 0 && !KeepServerFibers()) {
          context.run_for(kFiberRetry);
          continue;
        }
        context.run();
      } catch (const std::bad_alloc&) {
        refusals_.Refused("out of memory for a connection's operation");
      }
    }
  }

  // KeepServerFibers starts the accepting fiber, or after a stop signal the stopping one, when
  // it does not run: at start, and after memory running out has unwound it. False when no stack
  // could be had for it.
  bool KeepServerFibers() {
    if (!stopping_ && !accepting_) return StartFiber(accepting_, &HttpServer::Accept);
    if (stopping_ && !draining_) return StartFiber(draining_, &HttpServer::Stop);
    return true;
  }

  // StartFiber runs the member function in a fiber on the first thread; `running` is true for
  // as long as it runs (it may run to its end before StartFiber returns).
  bool StartFiber(bool& running, void (HttpServer::*body)(asio::yield_context)) {
    running = true;
    try {
      // The server's own fibers may take the last room: without them it cannot go on.
      asio::spawn(
          *contexts_[0], std::allocator_arg, FiberStack(Fiber::kStackSize, 0),
          [this, &running, body](asio::yield_context yield) {
            struct Ended {
              bool& running;
              ~Ended() { running = false; }
            } ended{running};
            (this->*body)(yield);
          },
          RethrowFailure);
    } catch (const std::bad_alloc&) {
      running = false;
      return false;
    }
    return true;
  }

  // Each thread runs an io_context of its own, so a connection's fiber never moves between
  // threads.
  static std::vector<std::unique_ptr<asio::io_context>> MakeContexts(int threads) {
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
    return contexts;
  }

  // Accept takes connections and hands them out to the threads in turn, until the listener is
  // closed by a stop or fails for good.
  void Accept(asio::yield_context yield) {
    std::chrono::milliseconds pause(0);
    int taken_this_turn = 0;
    for (size_t next = 0; !stopping_; next = (next + 1) % contexts_.size()) {
      boost::system::error_code error;
      try {
        tcp::socket socket(*contexts_[next]);
        // The fiber's turn comes round only after every ready connection of the thread has had
        // one, so taking a single connection a turn leaves a backlog of new clients waiting
        // seconds behind a thousand busy ones; a bounded run a turn keeps the others' turn short.
        error = asio::error::would_block;
        if (taken_this_turn < kAcceptsPerTurn) acceptor_.accept(socket, error);
        if (error == asio::error::would_block) {
          taken_this_turn = 0;
          acceptor_.async_accept(socket, yield[error]);
        }
        ++taken_this_turn;
        if (stopping_) return;
        if (!error) {
          pause = std::chrono::milliseconds(0);
          Admit(std::move(socket), next);
          continue;
        }
      } catch (const std::bad_alloc&) {
        // Memory ran out around the accept itself; like a full descriptor table, it may pass.
        error = boost::system::error_code(ENOMEM, boost::system::system_category());
      }
      if (!TemporaryAcceptError(error)) {
        fatal_ = "accept tcp " + address_ + ": " + error.message();
        for (auto& context : contexts_) context->stop();
        return;
      }
      pause = pause.count() == 0 ? std::chrono::milliseconds(5)
                                 : std::min(pause * 2, std::chrono::milliseconds(1000));
      logging::StdLog().Printf("http: Accept error: {}; retrying in {}", error.message(),
                               base::FormatDuration(pause));
      asio::steady_timer timer(*contexts_[0], pause);
      timer.async_wait(yield[error]);
    }
  }

  // Admit hands the connection to the thread, or closes it at once when the connection limit is
  // reached or there is no memory for it: one refused client must not stop the others. The
  // connection enters the registry on its own thread, and waits there for its first request.
  void Admit(tcp::socket socket, size_t thread) {
    std::optional<ConnectionRegistry::Reservation> reservation =
        registry_.Reserve(connection_limit_);
    if (!reservation) {
      refusals_.Refused(fmt::format("{} connections open", connection_limit_));
      return;
    }
    SetConnectionOptions(socket);
    try {
      asio::post(*contexts_[thread], [this, thread, socket = std::move(socket),
                                      reservation = std::move(*reservation)]() mutable {
        try {
          ServeConnection(std::move(socket), std::move(reservation), host_, thread);
        } catch (const std::bad_alloc&) {
          refusals_.Refused(RefusalLog::kNoMemory);
        }
      });
    } catch (const std::bad_alloc&) {
      refusals_.Refused(RefusalLog::kNoMemory);
    }
  }

  // BeginStop starts the stop fiber once a stop signal has come.
  void BeginStop() {
    if (stopping_) return;
    stopping_ = true;
    stop_deadline_ = DeadlineAfter(options_.shutdown_timeout);
    // Without a stack for the stopping fiber, the first thread's loop tries again.
    if (!KeepServerFibers()) throw std::bad_alloc();
  }

  // StopLimit is how long the process may take to end after a stop signal before the watch ends
  // it: the shutdown timeout, the cut-off's grace and the exit's; zero when the shutdown timeout
  // is none.
  std::chrono::steady_clock::duration StopLimit() const {
    if (DeadlineAfter(options_.shutdown_timeout) == std::chrono::steady_clock::time_point::max()) {
      return {};
    }
    const std::chrono::seconds limit = options_.shutdown_timeout + kCutOffGrace + kExitGrace;
    if (DeadlineAfter(limit) == std::chrono::steady_clock::time_point::max()) return {};
    return limit;
  }

  // Stop closes the listener, drains the connections and stops the threads. It may be started
  // again when memory running out unwound it: it picks up where it was.
  void Stop(asio::yield_context yield) {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    if (!drain_logged_) {
      drain_logged_ = true;
      std::size_t open = registry_.Open();
      log_.Printf("shutting down: draining {} connection{}", open, open == 1 ? "" : "s");
    }
    WaitForConnections(yield, stop_deadline_, &ConnectionRegistry::Drain);
    if (std::size_t left = registry_.Open(); left > 0) {
      if (!cut_off_logged_) {
        cut_off_logged_ = true;
        logging::StdLog().Printf("http: shutdown timeout: cutting off {} connection{}", left,
                                 left == 1 ? "" : "s");
      }
      WaitForConnections(yield, DeadlineAfter(kCutOffGrace), &ConnectionRegistry::CutOff);
    }
    for (auto& context : contexts_) context->stop();
  }

  // WaitForConnections runs the registry's action on every thread, again and again, until no
  // connection is open or the deadline passes.
  void WaitForConnections(asio::yield_context yield, std::chrono::steady_clock::time_point deadline,
                          void (ConnectionRegistry::*action)(std::size_t)) {
    asio::steady_timer timer(*contexts_[0]);
    while (registry_.Open() > 0 && std::chrono::steady_clock::now() < deadline) {
      for (size_t i = 0; i < contexts_.size(); ++i) {
        asio::post(*contexts_[i], [this, i, action] { (registry_.*action)(i); });
      }
      timer.expires_after(kDrainCheck);
      boost::system::error_code ignored;
      timer.async_wait(yield[ignored]);
    }
  }

  std::string address_;
  ServerOptions options_;
  RequestHandler handler_;
  logging::LogWriter& log_;
  std::size_t connection_limit_;
  // Before the loops, so that connections still in them when they go find them.
  ConnectionRegistry registry_;
  RefusalLog refusals_;
  const ConnectionHost host_{handler_, options_, registry_, refusals_};
  std::vector<std::unique_ptr<asio::io_context>> contexts_;
  tcp::acceptor acceptor_;
  // Written and read on the first thread only.
  bool accepting_ = false;
  bool stopping_ = false;
  bool draining_ = false;
  bool drain_logged_ = false;
  bool cut_off_logged_ = false;
  std::chrono::steady_clock::time_point stop_deadline_;
  std::string fatal_;
  // Last, so that it is disarmed before the loops it posts to go away.
  std::optional<StopSignalWatch> stop_watch_;
};

}  // namespace

bool LetOtherFibersRun() {
  Fiber* fiber = Fiber::Current();
  if (fiber == nullptr || !fiber->OnItsStack()) return false;
  // The runtime keeps the exception being thrown or handled per thread: a fiber in the middle of
  // one must not let another run.
  if (std::uncaught_exceptions() > 0 || std::current_exception()) return false;
  asio::post(fiber->yield);
  fiber->Resumed();
  return true;
}

base::Result<void> ServeHttp(std::string_view address, const ServerOptions& options,
                             RequestHandler handler, logging::LogWriter& log) {
  logging::SetLockWait(&LetOtherFibersRun);
  HttpServer server(address, options, std::move(handler), log);
  return server.Run();
}

}  // namespace web
