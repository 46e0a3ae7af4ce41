// One master-control processor's link as the master-control subagent sees it: the LXEP
// connection (source ID 16, automatic reconnection, 500 ms per request), the requests whose
// outcome decides whether the processor is connected, and that connection state. Every change of
// the state is handed to the owner's handler once, on the thread that made the request.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "LxRtrProtocolLxMXPUCO/EnetConnLxepMrCtl.h"

namespace lx::snmp {

// The item-list requests of a master-control processor: each answers whether the processor
// answered, with the items in `items`.
class ProcessorRequests {
 public:
  virtual ~ProcessorRequests() = default;
  virtual bool ReadStatusList(lx::mrctl::MrCtlItemList& items) = 0;
  virtual bool ReadBus(std::uint32_t bus, lx::mrctl::MrCtlItemList& items) = 0;
  virtual bool ReadItems(std::uint32_t block, std::span<const CEnetConnLxepMrCtl::ItemPair> pairs,
                         lx::mrctl::MrCtlItemList& items) = 0;
};

class MasterControlLink : public ProcessorRequests {
 public:
  static constexpr std::uint32_t kConnected = 1;
  static constexpr std::uint32_t kNotConnected = 5;
  // Before the first request after Connect: outside every state, so that its outcome, either
  // one, is a change.
  static constexpr std::uint32_t kUndetermined = 0xBEADFEED;
  static constexpr std::uint32_t kRequestTimeoutMs = 500;
  static constexpr std::uint32_t kStatusList = 0x1004;
  static constexpr std::uint32_t kProgramBus = 0x1000;
  static constexpr std::uint32_t kPresetBus = 0x1001;

  using StateHandler = std::function<void(std::uint32_t state)>;

  MasterControlLink(std::uint16_t port, StateHandler onStateChange);
  ~MasterControlLink() override;
  MasterControlLink(const MasterControlLink&) = delete;
  MasterControlLink& operator=(const MasterControlLink&) = delete;

  // Closes any connection and opens one to `address` (network order); the state becomes
  // undetermined without a report. A processor that does not answer now is tried again by the
  // next request.
  void Connect(std::uint32_t address);
  void Close();

  // The status list, one bus (kProgramBus, kPresetBus), the given items of a block: each sets
  // the state from its outcome (answered with an item list: connected, even an empty one;
  // anything else: not connected) and returns whether it was answered.
  bool ReadStatusList(lx::mrctl::MrCtlItemList& items) override;
  bool ReadBus(std::uint32_t bus, lx::mrctl::MrCtlItemList& items) override;
  bool ReadItems(std::uint32_t block, std::span<const CEnetConnLxepMrCtl::ItemPair> pairs,
                 lx::mrctl::MrCtlItemList& items) override;

  // The model name of the device type the processor reports into `model` ("Unknown" for a type
  // without a name); false, `model` and the state as they were, when it does not tell.
  bool ReadModel(std::string& model);

  // The state; undetermined reads as not connected.
  std::uint32_t ConnectionState() const;

 private:
  bool Outcome(const MrCtlQueryResult& result);
  void SetState(std::uint32_t state);

  CEnetConnLxepMrCtl m_link;
  StateHandler m_onStateChange;
  std::uint32_t m_state = kUndetermined;
};

}  // namespace lx::snmp
