// A session that keeps what a panel object sends, for the panel models' table tests; it can be
// told to refuse.
#pragma once

#include <mutex>
#include <vector>

#include "PanelSession.h"

namespace lx::panel::testing {

class RecordingSession final : public ILxSession {
 public:
  struct Sent {
    std::uint16_t code;
    std::uint16_t port;
    std::vector<std::uint8_t> payload;
    std::uint32_t ipAddress = 0;  // network order
  };

  HRESULT SendLxMsg(PanelMsgPtr& msg) override {
    std::lock_guard guard(m_lock);
    if (FAILED(refusal)) return refusal;
    m_sent.push_back({msg->code, msg->port, msg->payload, msg->ipAddress});
    msg.reset();
    return S_OK;
  }
  HRESULT GetLxMsg(PanelMsgPtr* out) override {
    out->reset();
    return S_FALSE;
  }
  HRESULT GetReceiveQueueDepth(std::int32_t* out) override {
    *out = 0;
    return S_OK;
  }
  HRESULT GetSendQueueDepth(std::int32_t* out) override {
    *out = 0;
    return S_OK;
  }

  std::vector<Sent> Take() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_sent, {});
  }
  std::vector<std::vector<std::uint8_t>> Payloads(std::uint16_t code) {
    std::vector<std::vector<std::uint8_t>> payloads;
    for (const Sent& sent : Take()) {
      if (sent.code == code) payloads.push_back(sent.payload);
    }
    return payloads;
  }

  HRESULT refusal = S_OK;

 private:
  std::mutex m_lock;
  std::vector<Sent> m_sent;
};

}  // namespace lx::panel::testing
