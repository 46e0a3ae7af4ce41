// Feeds arbitrary frames to the LXSP interface's command handling, in front of a scripted
// distributor, with the external level list taken from the input's first line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "LxspExtProtocol.h"
#include "../tests/ScriptedDistributor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One per input: its journal of calls does not grow over the run.
  const ComPtr<ScriptedDistributor> distributor = MakeComObject<ScriptedDistributor>(DistributorScript{});
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t lineEnd = input.find('\n');
  const std::string setup = lineEnd == std::string::npos ? std::string() : input.substr(0, lineEnd);
  const std::string frameBytes = lineEnd == std::string::npos ? input : input.substr(lineEnd + 1);

  LxspExtServices services;
  services.makeDistributor = [distributor] { return ComPtr<ILxRtrControl4Itf>(distributor.Get()); };
  ComPtr<CLxspExtProtocol> protocol = MakeComObject<CLxspExtProtocol>(std::move(services));
  protocol->Stop();
  protocol->Run(setup);  // reads the level list; the port is closed, so it returns at once
  lx::lxsp_ext::Frame frame{};
  for (std::size_t i = 0; i < frameBytes.size() && i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(frameBytes[i]);
  protocol->ParseMessage(frame);
  protocol->HandleLinkStatus(frame[0]);
  // The distributor lets go of the interface's sinks, as it does when the interface goes.
  LxStatus status = sLxSuccess;
  distributor->DevCancelNotify(protocol.Get(), &status);
  distributor->RtrPortCancelNotify(protocol.Get(), &status);
  return 0;
}
