/*
 * Runs the HTTP server on one event loop per thread, with a fiber for each connection. ServeHttp
 * opens the listener, and an accept fiber on the first loop hands new sockets to the loops in
 * turn; there ServeConnection answers them until the connection is done. Fibers share their thread
 * cooperatively, so code that has to wait suspends its fiber through LetOtherFibersRun or
 * WaitForSocket and the thread's other connections go on. The loops end when a lasting accept
 * failure stops them, and its text becomes ServeHttp's result.
 */
#include "web/http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "log/standard_log.h"
#include "web/duration.h"
#include "web/fiber.h"
#include "web/http_connection.h"

namespace web {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr int kKeepAlivePeriodSeconds = 180;

// TemporaryAcceptError reports accept failures that go away on their own (descriptors or
// memory running out, a connection aborted before it was taken).
bool TemporaryAcceptError(const boost::system::error_code& error) {
  // Error numbers have a meaning only within their category, so a matching value from another
  // category still counts as lasting.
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

// Failures are ignored because a connection without these options can still be served. The one
// period sets both the idle time before the first keep-alive probe and the gap between probes.
void SetConnectionOptions(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  socket.set_option(asio::socket_base::keep_alive(true), ignored);
  int period = kKeepAlivePeriodSeconds;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &period, sizeof period);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &period, sizeof period);
}

// OpenListener binds a listening socket for ":port" or "host:port"; the port may be a service
// name from the system's service table. An empty host listens on every interface.
std::string OpenListener(tcp::acceptor& acceptor, std::string_view address) {
  std::string prefix = "listen tcp " + std::string(address) + ": ";
  // The last colon splits the address, so "[::1]:8080" gives the host "[::1]" and the port "8080";
  // the brackets are then removed for the resolver.
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return prefix + "missing port in address";
  std::string host(address.substr(0, colon));
  std::string port(address.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  // The lookup is synchronous: the resolver needs a context to exist, but nothing has to run it.
  asio::io_context resolving;
  tcp::resolver resolver(resolving);
  boost::system::error_code error;
  auto flags = tcp::resolver::passive | tcp::resolver::address_configured;
  auto results = resolver.resolve(host.empty() ? "::" : host, port, flags, error);
  // With an empty host "::" is tried first, and the IPv4 wildcard only when that lookup fails. A
  // named host gets no second try.
  if (error && host.empty()) results = resolver.resolve("0.0.0.0", port, flags, error);
  if (error) return prefix + "lookup " + port + ": " + error.message();
  // Only the first result is bound, even when the name has several addresses.
  tcp::endpoint endpoint = results.begin()->endpoint();
  acceptor.open(endpoint.protocol(), error);
  if (error) return prefix + "socket: " + error.message();
  acceptor.set_option(asio::socket_base::reuse_address(true), error);
  // Clearing v6_only lets the one wildcard socket take IPv4 clients too. It has to happen before
  // bind.
  if (endpoint.address().is_v6() && host.empty()) {
    acceptor.set_option(asio::ip::v6_only(false), error);
  }
  acceptor.bind(endpoint, error);
  if (error) return prefix + "bind: " + error.message();
  acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) return prefix + "listen: " + error.message();
  return "";
}

// The stack's guard page turns an overflow into a fault instead of silent damage to nearby memory.
// An exception that leaves the function is thrown again in the completion handler, so it comes out
// of the loop's run().
template <class Function>
void SpawnFiber(asio::io_context& context, Function function) {
  asio::spawn(context, std::allocator_arg,
              boost::context::protected_fixedsize_stack(Fiber::kStackSize), std::move(function),
              [](std::exception_ptr failure) {
                if (failure) std::rethrow_exception(failure);
              });
}

}  // namespace

// True means the fiber gave up the thread once and has been resumed; false means nothing else was
// run.
bool LetOtherFibersRun() {
  Fiber* fiber = Fiber::Current();
  if (fiber == nullptr || !fiber->OnItsStack()) return false;
  // The runtime keeps the exception being thrown or handled per thread: a fiber in the middle of
  // one must not let another run.
  if (std::uncaught_exceptions() > 0 || std::current_exception()) return false;
  // Posting queues the fiber's resumption behind the handlers that are already ready on this loop,
  // so those run first.
  asio::post(fiber->yield);
  fiber->Resumed();
  return true;
}

// Blocks the calling thread, which serves the first loop itself. An address that cannot be opened
// is reported before any thread starts.
std::string ServeHttp(std::string_view address, int threads, RequestHandler handler) {
  threads = std::max(threads, 1);
  logging::SetLockWait(&LetOtherFibersRun);
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int i = 0; i < threads; ++i) contexts.push_back(std::make_unique<asio::io_context>(1));
  tcp::acceptor acceptor(*contexts[0]);
  if (std::string error = OpenListener(acceptor, address); !error.empty()) return error;

  // Each thread runs an io_context of its own, so a connection's fiber never moves between
  // threads; accepted connections are handed out in turn.
  std::string fatal;
  SpawnFiber(*contexts[0], [&](asio::yield_context yield) {
    std::chrono::milliseconds pause(0);
    for (size_t next = 0;; next = (next + 1) % contexts.size()) {
      asio::io_context& target = *contexts[next];
      // The socket is created on the target's context, so its later operations complete on that
      // thread although the accept runs on the first loop.
      tcp::socket socket(target);
      boost::system::error_code error;
      acceptor.async_accept(socket, yield[error]);
      if (error) {
        if (!TemporaryAcceptError(error)) {
          fatal = "accept tcp " + std::string(address) + ": " + error.message();
          // Stopping each loop makes its run() return, which lets ServeHttp join the workers and
          // return the text.
          for (auto& context : contexts) context->stop();
          return;
        }
        // Repeated failures wait 5, 10, 20 ms and so on, doubling up to 1000 ms; a successful
        // accept resets the pause.
        pause = pause.count() == 0 ? std::chrono::milliseconds(5)
                                   : std::min(pause * 2, std::chrono::milliseconds(1000));
        logging::StdLog().Printf("http: Accept error: {}; retrying in {}", error.message(),
                                 FormatDuration(pause));
        asio::steady_timer timer(*contexts[0], pause);
        timer.async_wait(yield[error]);
        continue;
      }
      pause = std::chrono::milliseconds(0);
      SetConnectionOptions(socket);
      // The fiber's function owns the socket, while the handler is shared by reference from
      // ServeHttp's frame.
      SpawnFiber(target, [&handler, socket = std::move(socket)](asio::yield_context yield) mutable {
        ConnectionSlot slot;
        ServeConnection(socket, yield, handler, ServerOptions{}, slot);
      });
    }
  });

  std::vector<std::thread> workers;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  // Without a guard, run() would return at once on a loop that has no connection yet, and sockets
  // handed to it later would go unserved.
  for (auto& context : contexts) guards.push_back(asio::make_work_guard(*context));
  for (int i = 1; i < threads; ++i) workers.emplace_back([&, i] { contexts[i]->run(); });
  contexts[0]->run();
  for (auto& worker : workers) worker.join();
  return fatal;
}

namespace {

// Bits 1, 2 and 4 stand for readable, writable and priority data. A hang-up or error counts as
// readable and writable, limited to what was asked: events 3 with POLLHUP gives 3. Both a timeout
// and a failed poll give 0.
int Poll(int fd, int events, int timeout_ms) {
  pollfd waiting{fd, 0, 0};
  if (events & 1) waiting.events |= POLLIN;
  if (events & 2) waiting.events |= POLLOUT;
  if (events & 4) waiting.events |= POLLPRI;
  if (::poll(&waiting, 1, timeout_ms) <= 0) return 0;
  int ready = 0;
  if (waiting.revents & (POLLIN | POLLHUP | POLLERR)) ready |= events & 1;
  if (waiting.revents & (POLLOUT | POLLHUP | POLLERR)) ready |= events & 2;
  if (waiting.revents & POLLPRI) ready |= events & 4;
  return ready;
}

}  // namespace

int WaitForSocket(int fd, int events, int timeout_ms) {
  Fiber* fiber = Fiber::Current();
  if (fiber == nullptr) return Poll(fd, events, timeout_ms);
  // A socket that is ready already is answered here, without registering it with the loop or
  // suspending the fiber.
  if (int ready = Poll(fd, events, 0)) return ready;
  // Watch the descriptor without owning it: it belongs to the caller.
  auto executor = fiber->yield.get_executor();
  asio::posix::stream_descriptor descriptor(executor, fd);
  asio::steady_timer timer(executor);
  bool timed_out = false;
  if (timeout_ms >= 0) {
    timer.expires_after(std::chrono::milliseconds(timeout_ms));
    timer.async_wait([&](boost::system::error_code error) {
      if (error) return;
      // Set before the cancel, since the cancelled wait resumes the fiber and this flag is what
      // tells it that time ran out.
      timed_out = true;
      boost::system::error_code ignored;
      descriptor.cancel(ignored);
    });
  }
  auto wait_type = (events & 2) && !(events & 1)   ? asio::posix::descriptor_base::wait_write
                   : (events & 4) && !(events & 1) ? asio::posix::descriptor_base::wait_error
                                                   : asio::posix::descriptor_base::wait_read;
  boost::system::error_code error;
  descriptor.async_wait(wait_type, fiber->yield[error]);
  fiber->Resumed();
  timer.cancel();
  // Gives the descriptor back still open; otherwise the destructor would close the caller's
  // socket.
  descriptor.release();
  if (timed_out) return 0;
  if (wait_type == asio::posix::descriptor_base::wait_write) return 2;
  if (wait_type == asio::posix::descriptor_base::wait_error) return 4;
  return 1;
}

}  // namespace web
