// CPostRouteCommandProcessor: what the commands that answer crosspoint changes of router outputs
// with takes of their own (ENFORCE, REVROUTE) share. It is the router-port notification sink of
// one such command kind for the whole run: it holds the watched (physical level, output) keys,
// registers them once for output-crosspoint changes, hands the changes that arrive on the
// client's thread to the main thread, and there sends the takes its kind makes of them. Its end
// withdraws its registrations. The command line owns one per kind.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "LX4000CommandLineInterpreter/CommandProcessor.h"
#include "LX4000CommandLineInterpreter/HandOverQueue.h"
#include "LX4000CommandLineInterpreter/OwnedSink.h"

namespace lx::cli {

// True when a crosspoint read or change with this port status names the input the output
// carries; otherwise that input is unknown.
inline bool IsKnownInput(LxStatus portStatus) { return portStatus == sLxSuccess || portStatus == sLxTLSuccess; }

class CPostRouteCommandProcessor : public COwnedSink<ILxRtrPortNotifySink4Itf> {
 public:
  // A watched output: (physical level ID, output port).
  using Key = std::pair<std::int32_t, std::int32_t>;
  // Registrations and takes go to the controller in blocks of at most this many.
  static constexpr std::size_t kBlockSize = 256;

  // `takeName` names the takes in the console lines ("Sent <takeName> take: ...").
  CPostRouteCommandProcessor(CLX4000CommandLine& commandLine, const char* takeName);
  ~CPostRouteCommandProcessor() override;
  CPostRouteCommandProcessor(const CPostRouteCommandProcessor&) = delete;
  CPostRouteCommandProcessor& operator=(const CPostRouteCommandProcessor&) = delete;

  void AddKey(std::int32_t level, std::int32_t output) { m_keys.emplace(level, output); }
  bool IsWatched(const Key& key) const { return m_keys.contains(key); }
  const std::set<Key>& Keys() const { return m_keys; }

  // Registers every key for its output's crosspoint changes (in blocks) and starts handing the
  // changes over. Only the first call of the run registers; later ones answer what it did.
  // sLxSuccess, else the status of the refusal (nothing is then watched).
  LxStatus RegisterAll();
  // True once the registration was refused: nothing will ever arrive.
  bool RegistrationFailed() const { return m_registration && *m_registration != sLxSuccess; }

  // ILxRtrPortNotifySink4Itf; owned by the command line, so not reference counted.
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events, LxStatus* status) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* status) override;

 protected:
  // A take of one crosspoint: `source` input to `destination` output on `level`.
  struct RouteTake {
    std::int32_t level = 0;
    std::int32_t source = 0;
    std::int32_t destination = 0;
  };

  // The takes that answer `changes` (in their order).
  virtual std::vector<RouteTake> TakesFor(const std::vector<LxRtrNotifyData3>& changes) = 0;

  CLX4000CommandLine& CommandLine() const { return m_commandLine; }

 private:
  LxStatus Register();
  // Sends the takes in blocks; every take is counted and told, and a refused one is named.
  void SendTakes(const std::vector<RouteTake>& takes);
  void ReportTakes(const std::vector<LxRtrTakeData2>& block, std::vector<LxStatus> statuses, LxStatus overall);

  CLX4000CommandLine& m_commandLine;
  const char* m_takeName;
  std::set<Key> m_keys;
  std::optional<LxStatus> m_registration;
  ILxRtrPortNotifySource4Itf* m_source = nullptr;
  CHandOverQueue<LxRtrNotifyData3> m_arrived;
};

// The run step of a command of such a kind: registers its collection, and fails naming the
// command when the controller refuses. The command keeps working until the program stops,
// unless nothing can ever arrive.
class CPostRouteCommand : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  bool IsComplete() override { return m_collection != nullptr && m_collection->RegistrationFailed(); }

 protected:
  bool Watch(CPostRouteCommandProcessor& collection, const char* keyword);

 private:
  CPostRouteCommandProcessor* m_collection = nullptr;
};

}  // namespace lx::cli
