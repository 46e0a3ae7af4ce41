// A module played on a pseudo-terminal for the tool's tests: it keeps a byte memory, software
// entries and network records, answers the module's LXSP requests and records every request it
// saw. A line fault makes it misbehave on every answer: no reply, a bad checksum, or a frame
// cut short after its head. Its serving thread runs from the start, so the test reaches what the
// module holds only through State(), under the lock the serving thread answers under.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/Serial/testutils/PtyPair.h"

namespace lx::kzmbdiag::testing {

enum class LineFault { kNone, kNoReply, kBadChecksum, kShortFrame };

// A software record as the module sends it: its device code (the number; 16 and up the logic
// devices) and application flag (set: an application or a PLD, clear: boot code or a CPLD).
struct ModuleSoftware {
  std::uint8_t code = 0, application = 0;
  bool inUse = false;
  std::string name, revision, description;
  std::array<std::uint16_t, 4> version{};
};

struct ModulePort {
  std::uint8_t port = 0, state = 0;
  std::array<std::uint8_t, 4> address{}, mask{};
};

// What the module holds and how it behaves, as the test scripts it.
struct ModuleState {
  std::map<std::uint32_t, std::uint8_t> memory;
  std::vector<ModuleSoftware> software;
  std::vector<ModulePort> ports;
  // When set, a network write is acknowledged and kept aside: the module reports its old
  // records until its soft reset ('N') applies the new ones.
  bool appliesNetworkAtRestart = false;
  std::optional<std::vector<ModulePort>> pendingPorts;
  // A command code and how many of its requests are taken before the module refuses the rest
  // with an error frame.
  std::map<std::uint8_t, std::size_t> refuseAfter;
};

// The module's state with its lock held, for as long as this lives (one statement, as a
// temporary: module.State()->memory[at] = value).
class LockedModuleState {
 public:
  LockedModuleState(std::mutex& mutex, ModuleState& state) : m_lock(mutex), m_state(state) {}
  ModuleState* operator->() const { return &m_state; }

 private:
  std::lock_guard<std::mutex> m_lock;
  ModuleState& m_state;
};

class ScriptedModule {
 public:
  explicit ScriptedModule(LineFault fault = LineFault::kNone)
      : m_fault(fault), m_thread([this] { Serve(); }) {}
  ~ScriptedModule() {
    m_stop = true;
    m_thread.join();
  }
  const std::string& Path() const { return m_pty.SlavePath(); }

  LockedModuleState State() { return {m_mutex, m_state}; }

  // Requests seen, as (command code, data bytes after the code).
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> Requests() {
    std::lock_guard lock(m_mutex);
    return m_requests;
  }
  std::vector<std::vector<std::uint8_t>> Addresses() {
    std::lock_guard lock(m_mutex);
    return m_addresses;
  }
  std::size_t CountOf(std::uint8_t code) {
    std::size_t n = 0;
    for (const auto& r : Requests()) n += r.first == code ? 1 : 0;
    return n;
  }

 private:
  struct Reply {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> data;
  };

  void Serve() {
    while (!m_stop) {
      std::vector<std::uint8_t> head = m_pty.Read(6, 50);
      if (head.size() < 6) continue;
      std::vector<std::uint8_t> rest = m_pty.Read(head[5] + 1u, 500);
      head.insert(head.end(), rest.begin(), rest.end());
      if (head.size() == 7u + head[5]) Answer(head);
    }
  }

  // Records the request and sends its reply, made under the lock and sent after it.
  void Answer(const std::vector<std::uint8_t>& request) {
    const std::uint8_t code = request[6];
    const std::vector<std::uint8_t> data(request.begin() + 7, request.end() - 1);
    std::optional<Reply> reply;
    {
      std::lock_guard lock(m_mutex);
      m_addresses.push_back({request.begin() + 1, request.begin() + 5});
      m_requests.emplace_back(code, data);
      if (m_fault == LineFault::kNoReply) return;
      reply = ReplyTo(code, data);
    }
    if (reply) Send(reply->code, reply->data);
  }

  std::optional<Reply> ReplyTo(std::uint8_t code, const std::vector<std::uint8_t>& data) {
    if (const auto limit = m_state.refuseAfter.find(code);
        limit != m_state.refuseAfter.end() && m_seen[code]++ >= limit->second) {
      return Reply{0x80, {2}};
    }
    switch (code) {
      case 0x08: return AnswerMemory(data);
      case 0x11: return Reply{0x91, {}};
      case 0x15: return AnswerVersions(data);
      case 0x45: return AnswerNetwork(data);
      case 0x40:
      case 0x41:
      case 0x4E:
        if (m_state.pendingPorts) m_state.ports = *std::exchange(m_state.pendingPorts, std::nullopt);
        return Reply{0x04, {}};
      case 0x42:
      case 0x4F: return Reply{0x04, {}};
      default: return std::nullopt;
    }
  }

  Reply AnswerMemory(const std::vector<std::uint8_t>& d) {
    const std::uint32_t at = (std::uint32_t{d[1]} << 24) | (std::uint32_t{d[2]} << 16) |
                             (std::uint32_t{d[3]} << 8) | d[4];
    const std::uint8_t count = d[5];
    if (d[0] == 1) {
      for (std::uint8_t i = 0; i < count; ++i) m_state.memory[at + i] = d[6 + i];
      return {0x04, {}};
    }
    std::vector<std::uint8_t> out{0, d[1], d[2], d[3], d[4], count};
    for (std::uint8_t i = 0; i < count; ++i) out.push_back(m_state.memory[at + i]);
    return {0x88, out};
  }

  Reply AnswerVersions(const std::vector<std::uint8_t>& d) const {
    std::vector<std::uint8_t> out{0, d[0]};
    for (const ModuleSoftware& s : m_state.software) {
      out.insert(out.end(), {s.code, s.application});
      if (d[0] == 1) out.push_back(s.inUse ? 1 : 0);
      Field(out, s.name, 16);
      Field(out, s.revision, 4);
      for (std::uint16_t v : s.version) out.insert(out.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
      out.insert(out.end(), s.description.begin(), s.description.end());
      out.push_back(0);
    }
    return {0x95, out};
  }

  Reply AnswerNetwork(const std::vector<std::uint8_t>& d) {
    constexpr std::size_t kRecord = 14;
    if (d[0] == 3) {
      std::vector<ModulePort> written;
      for (std::size_t at = 1; at + kRecord <= d.size(); at += kRecord) {
        ModulePort p{d[at], d[at + 1], {}, {}};
        std::copy_n(d.begin() + at + 2, 4, p.address.begin());
        std::copy_n(d.begin() + at + 6, 4, p.mask.begin());
        written.push_back(p);
      }
      (m_state.appliesNetworkAtRestart ? m_state.pendingPorts.emplace() : m_state.ports) =
          std::move(written);
      return {0x04, {}};
    }
    std::vector<std::uint8_t> out{0x83};
    for (const ModulePort& p : m_state.ports) {
      out.insert(out.end(), {p.port, p.state});
      out.insert(out.end(), p.address.begin(), p.address.end());
      out.insert(out.end(), p.mask.begin(), p.mask.end());
      out.insert(out.end(), 4, 0);
    }
    return {0xC5, out};
  }

  static void Field(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) out.push_back(i < text.size() ? text[i] : 0);
  }

  void Send(std::uint8_t code, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> frame{0xFF, 0xFC, 0xFC, 0xFD, 0xFD,
                                    static_cast<std::uint8_t>(data.size() + 1), code};
    for (std::uint8_t byte : data) frame.push_back(byte);
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < frame.size(); ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
    frame.push_back(m_fault == LineFault::kBadChecksum ? static_cast<std::uint8_t>(sum + 1) : sum);
    if (m_fault == LineFault::kShortFrame) frame.resize(6);
    m_pty.Write(frame);
  }

  lx::testing::PtyPair m_pty;
  LineFault m_fault;
  std::mutex m_mutex;  // guards what follows up to the thread
  ModuleState m_state;
  std::map<std::uint8_t, std::size_t> m_seen;
  std::vector<std::vector<std::uint8_t>> m_addresses;
  std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> m_requests;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace lx::kzmbdiag::testing
