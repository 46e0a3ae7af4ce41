// A scripted LXEP peer on 127.0.0.1 for tests: accepts TCP connections one after another,
// cuts what arrives into messages and answers each through a handler. A handler's reply is a
// list of writes, sent separately with a pause between them so that the client sees the split.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lx::testing {

struct LxepRequest {
  std::uint32_t source = 0, sequence = 0, length = 0, code = 0;
  std::vector<std::uint32_t> body;  // words after the header, host order
};

// A message in wire form: header, then the words, all in network order.
std::vector<std::uint8_t> LxepMessage(std::uint32_t code, std::vector<std::uint32_t> words,
                                      std::uint32_t source = 0, std::uint32_t sequence = 0);
// A reply answering `request`: code, the answered sequence number, then the fields.
std::vector<std::uint8_t> LxepReply(std::uint32_t code, std::uint32_t answered,
                                    std::vector<std::uint32_t> fields = {});

class FakeLxepServer {
 public:
  using Writes = std::vector<std::vector<std::uint8_t>>;
  using Handler = std::function<Writes(const LxepRequest&)>;

  // On `port` of 127.0.0.1, or another loopback `address` (host order), reused at once after an
  // earlier run; 0 takes a free one.
  explicit FakeLxepServer(Handler handler, std::uint16_t port = 0, std::uint32_t address = 0x7F000001);
  ~FakeLxepServer();
  FakeLxepServer(const FakeLxepServer&) = delete;
  FakeLxepServer& operator=(const FakeLxepServer&) = delete;

  std::uint16_t Port() const { return m_port; }
  std::vector<LxepRequest> Requests() const;
  int Connections() const { return m_connections; }

 private:
  void Run();
  void Serve(int fd);

  Handler m_handler;
  int m_listen = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  mutable std::mutex m_mutex;
  std::vector<LxepRequest> m_requests;
  std::thread m_thread;
};

}  // namespace lx::testing
