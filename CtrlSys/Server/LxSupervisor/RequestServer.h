// The supervisor's request socket: a Unix stream socket that only this account may use, taking
// one request line per connection and answering it with one reply line, which may come later
// (a stop is answered once the service has ended).
#pragma once

#include <asio.hpp>

#include <functional>
#include <memory>
#include <string>

#include "Platform/Service/SupervisorProtocol.h"

namespace lx::supervisor {

class RequestServer {
 public:
  // Called with the reply line (newline included) once; may be called after the request's
  // handler has returned, or never when the server stops first.
  using Respond = std::function<void(const std::string& line)>;
  using Handler = std::function<void(const SupervisorRequest& request, Respond respond)>;

  RequestServer(asio::io_context& io, Handler handler);
  ~RequestServer();
  RequestServer(const RequestServer&) = delete;
  RequestServer& operator=(const RequestServer&) = delete;

  // Binds the socket at `path`, readable and writable by this account only. A socket left there
  // by a supervisor that is gone is replaced; false with the reason when one answers there, or
  // the socket cannot be made.
  bool Listen(const std::string& path, std::string* error);
  // Stops taking requests and removes the socket file; open connections end with the I/O context.
  void Close();

 private:
  class Connection;
  void Accept();

  asio::io_context& m_io;
  Handler m_handler;
  asio::local::stream_protocol::acceptor m_acceptor;
  std::string m_path;
};

}  // namespace lx::supervisor
