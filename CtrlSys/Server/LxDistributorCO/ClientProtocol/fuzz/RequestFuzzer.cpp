// Any bytes as what a client sends to the client protocol port: cut into messages as the port
// does and handled by one connection, on an active or (first byte odd) a standby controller, in
// front of an in-process distributor, its relays going nowhere. No input may crash, hang or read
// outside a message.
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "EECPProtocol.h"
#include "EECPServerLinks.h"
#include "RecordingDevControl.h"
#include "Utilities/LxepServer/LxepReceiveBuffer.h"

namespace {

// Frees what the distributor kept of one input (its records and the sink a registration left), so
// that an input ends with what it allocated freed: otherwise the fuzzer takes it for a leak and
// scans the heap after each such input, which costs more than the input itself.
void ForgetCalls(RecordingDevControl& distributor) {
  std::lock_guard guard(distributor.m_lock);
  std::vector<TakeCall>().swap(distributor.takes);
  std::vector<MultiTakeCall>().swap(distributor.multiTakes);
  std::vector<std::int32_t>().swap(distributor.lprUsers);
  distributor.devSink = nullptr;
}

// Relayed requests run on the relay thread, after the input that made them unless waited for: a
// marker queued behind them has run once they all have.
void WaitForRelays() {
  std::promise<void> done;
  std::future<void> ran = done.get_future();
  RunRelayed([&done] { done.set_value(); });
  ran.wait();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const ComPtr<RecordingDevControl> distributor = MakeComObject<RecordingDevControl>();
  auto services = std::make_shared<EECPServices>();
  const bool active = (data[0] & 1) == 0;
  services->isActive = [active] { return active; };
  services->makeDistributor = [] { return distributor->AsUnknown(); };
  // What every input shares is made once: the (empty) tables, and the temporary mnemonics file
  // read once, each input's services parsing it from memory.
  static const std::shared_ptr<const EECPLookupTables> tables = std::make_shared<EECPLookupTables>();
  static const std::string temporaryMnemonics = EECPServices::ReadTemporaryMnemonicsFile();
  services->UseTables(tables, temporaryMnemonics);
  // Relays go nowhere: fuzzed bytes never reach a panel or router server that runs on this host.
  static CEECPServerLink nowhere(0, "nowhere");
  services->panelServer = &nowhere;
  services->routerServer = &nowhere;
  auto connection = std::make_shared<CEECPProtocol>(services);
  connection->OnAccept();
  lx::lxep::LxepReceiveBuffer received(lx::eecp::kProtocolId, lx::eecp::kBufferCapacity);
  received.Feed({data + 1, size - 1});
  std::vector<std::uint8_t> message;
  for (;;) {
    const auto result = received.Next(message);
    if (result == lx::lxep::LxepReceiveBuffer::Result::kNeedMore) break;
    if (result == lx::lxep::LxepReceiveBuffer::Result::kMessage) connection->ProcessMessage(lx::lxep::LxepMessage(message));
  }
  WaitForRelays();
  connection->CloseConnection();
  ForgetCalls(*distributor);
  return 0;
}
