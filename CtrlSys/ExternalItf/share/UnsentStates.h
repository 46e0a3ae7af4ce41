// lx::extitf::UnsentStates: what a peer that reads slowly could not be sent, so that once it reads
// again it is told the current state of every destination whose change it missed, once each (not
// every change in between). A refused state waits under its destination's key; a newer state of a
// waiting destination takes the place of the waiting one rather than overtake it on the wire.
// Refusals are counted and logged once an episode: one line when the first send is refused, one
// with the count once everything waiting has been sent again, or once the peer is gone. What waits
// is one peer's: a peer that connects again starts with a set of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Interfaces/LxTypes.h"

namespace lx::extitf {

// What became of one send.
enum class SendOutcome {
  kSent,
  kRefused,  // the peer's connection is open but takes no more for now
  kNoPeer,   // no connection: nothing to tell, nothing to keep
};

template <typename Key, typename State>
class UnsentStates {
 public:
  using Sender = std::function<SendOutcome(const State& state)>;
  using LogSink = std::function<void(LxLocalLogMode level, const std::string& text)>;

  // `peer` names the peer in the log lines.
  UnsentStates(std::string peer, LogSink log) : m_peer(std::move(peer)), m_log(std::move(log)) {}

  // Sends `state` of `key`, unless a state of `key` waits already: then `state` replaces it.
  SendOutcome Send(const Key& key, State state, const Sender& send) {
    std::optional<std::string> line;
    SendOutcome outcome = SendOutcome::kRefused;
    {
      const std::lock_guard lock(m_lock);
      if (const auto waiting = m_waiting.find(key); waiting != m_waiting.end()) {
        waiting->second = std::move(state);
        ++m_episodeRefused;  // one more change it will hear of only as the current state
        return SendOutcome::kRefused;
      }
      outcome = send(state);
      if (outcome == SendOutcome::kRefused) {
        line = Refused();
        m_waiting.emplace(key, std::move(state));
      }
    }
    if (line) Log(llmLxWarnings, *line);
    return outcome;
  }

  // A message that tells no state (an acknowledgement, an answer): a refusal is only counted.
  SendOutcome Send(const std::function<SendOutcome()>& send) {
    std::optional<std::string> line;
    SendOutcome outcome = SendOutcome::kRefused;
    {
      const std::lock_guard lock(m_lock);
      outcome = send();
      if (outcome == SendOutcome::kRefused) line = Refused();
    }
    if (line) Log(llmLxWarnings, *line);
    return outcome;
  }

  // `state` of `key` went in a message of several that was refused (counted by the caller with a
  // Send of no state): it waits, unless a state of `key` waits already.
  void Keep(const Key& key, State state) {
    const std::lock_guard lock(m_lock);
    m_waiting.try_emplace(key, std::move(state));
  }

  // A newer `state` of `key` replaces a waiting one; false (nothing done) when none waits.
  bool Replace(const Key& key, State state) {
    const std::lock_guard lock(m_lock);
    const auto waiting = m_waiting.find(key);
    if (waiting == m_waiting.end()) return false;
    waiting->second = std::move(state);
    ++m_episodeRefused;
    return true;
  }

  // The peer reads again: every waiting state in the order of the keys; what is refused again
  // waits on. Once nothing waits the episode ends, logged with its count.
  void Resend(const Sender& send) {
    std::optional<std::string> line;
    {
      const std::lock_guard lock(m_lock);
      if (!m_inEpisode) return;
      const std::size_t waited = m_waiting.size();
      for (auto state = m_waiting.begin(); state != m_waiting.end();) {
        const SendOutcome outcome = send(state->second);
        if (outcome == SendOutcome::kRefused) break;
        state = m_waiting.erase(state);
      }
      m_episodeResent += waited - m_waiting.size();
      if (m_waiting.empty()) line = EndEpisode();
    }
    if (line) Log(llmLxSystemEvents, *line);
  }

  // The peer is gone: what waits for it is dropped, and an episode under way ends, logged with
  // what it lost.
  void Abandon() {
    std::optional<std::string> line;
    {
      const std::lock_guard lock(m_lock);
      if (!m_inEpisode) return;
      line = m_peer + " is gone: " + std::to_string(m_episodeRefused) +
             " messages were dropped while it did not read; the current state of " + std::to_string(m_waiting.size()) +
             " destinations was never sent.";
      m_waiting.clear();
      ResetEpisode();
    }
    Log(llmLxWarnings, *line);
  }

  std::size_t Waiting() const {
    const std::lock_guard lock(m_lock);
    return m_waiting.size();
  }
  // Every refused send so far, episodes past and present.
  std::uint64_t Refusals() const {
    const std::lock_guard lock(m_lock);
    return m_refused;
  }

 private:
  // Under the lock: a refusal counted; the episode's first line when it is the first.
  std::optional<std::string> Refused() {
    ++m_refused;
    ++m_episodeRefused;
    if (std::exchange(m_inEpisode, true)) return std::nullopt;
    return m_peer + " does not read what it is sent: messages are dropped and counted, and the current state of "
                    "each destination whose change is dropped is sent once it reads again.";
  }
  std::string EndEpisode() {
    std::string line = m_peer + " reads again: " + std::to_string(m_episodeRefused) +
                       " messages were dropped while it did not; the current state of " +
                       std::to_string(m_episodeResent) + " destinations was sent again.";
    ResetEpisode();
    return line;
  }
  void ResetEpisode() {
    m_inEpisode = false;
    m_episodeRefused = 0;
    m_episodeResent = 0;
  }
  void Log(LxLocalLogMode level, const std::string& text) const {
    if (m_log) m_log(level, text);
  }

  const std::string m_peer;
  const LogSink m_log;
  mutable std::mutex m_lock;  // the senders run under it: they only queue on the connection
  std::map<Key, State> m_waiting;
  bool m_inEpisode = false;
  std::uint64_t m_episodeRefused = 0;
  std::uint64_t m_episodeResent = 0;
  std::uint64_t m_refused = 0;
};

}  // namespace lx::extitf
