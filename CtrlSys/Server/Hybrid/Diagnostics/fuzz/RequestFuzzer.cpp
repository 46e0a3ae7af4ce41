// Arbitrary bytes as what a diagnostics client sends: every message read is answered against a
// router that holds a small frame; no answer passes one message and nothing reads outside the
// model.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "Server/Hybrid/Diagnostics/DiagnosticsRequests.h"
#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/Frame/tests/MemoryByteSource.h"
#include "Server/Hybrid/Model/HybridConfigFiles.h"

namespace {

class OneRouter : public lx::hybrid::IRouterDirectory {
 public:
  OneRouter() : m_core(lx::hybrid::HybridLogger(4100, [](int, const std::string&) {})) {
    m_core.state.model.Reset(4100, 1);
    std::istringstream cards("F 3432\nS IN\nC 1 3\nC 2 0\nEND\nS OUT\nC 1 0\nC 2 3\nC 3 1\nEND\n");
    lx::hybrid::ReadHybridCardsFile(cards, "fuzz", m_core.state.model);
    std::istringstream ports("OUT 3 2 5\nIN 5 2 3\nOUT 20 1 12\nIN 12 1 20\n");
    lx::hybrid::ReadHybridPortsFile(ports, m_core.state.model);
    m_core.state.routerInitialized = true;
    m_core.state.areWeActiveCC = true;
  }
  std::vector<lx::hybrid::DiagnosticsRouter> Routers() override { return {{"4100", &m_core, true}}; }

 private:
  lx::hybrid::HybridRouterCore m_core;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::hybrid;
  static OneRouter router;
  test::MemoryByteSource source(std::vector<std::uint8_t>(data, data + size));
  const HybridLogger log(0, [](int, const std::string&) {});
  for (;;) {
    zrkd::Message request;
    const int status = zrkd::ReadMessage(source, 0, request);
    if (status == kLinkTimedOut || status == kLinkClosed) break;
    if (status != kLinkOk) continue;
    // Clear requests would switch the frame: the frame link is closed here, so they fail fast.
    for (const zrkd::Message& response : AnswerDiagnosticsRequest(request, router, "fuzz", log)) {
      if (zrkd::Encode(response).size() > zrkd::kMaxMessageBytes) std::abort();
    }
  }
  return 0;
}
