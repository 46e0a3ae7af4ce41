// FOLLOW DST1 DST2: whenever a source is switched to DST1 on a virtual level, the same source
// and source level are taken to DST2 on that level, and its arrival at DST2 is confirmed. It
// watches both destinations through the command line's device notification source and keeps
// working until the program stops.
#pragma once

#include "LX4000CommandLineInterpreter/CommandProcessor.h"
#include "LX4000CommandLineInterpreter/HandOverQueue.h"
#include "LX4000CommandLineInterpreter/OwnedSink.h"

namespace lx::cli {

class CFollowCommandProcessor : public CLX4000CommandProcessor, public COwnedSink<ILxDevNotifySink2Itf> {
 public:
  CFollowCommandProcessor(const TokenList& tokens, std::size_t keywordIndex, CLX4000CommandLine& commandLine,
                          ParseMessages& parseMessages)
      : CLX4000CommandProcessor(tokens, keywordIndex, commandLine, parseMessages), m_arrived(commandLine.Timers()) {}
  ~CFollowCommandProcessor() override;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  bool IsComplete() override { return false; }

  // ILxDevNotifySink2Itf
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) override;
  HRESULT DevNotifyDisconnect(LxStatus* status) override;

 private:
  void HandleNotifications(const std::vector<LxDevNotifyData>& events);

  std::int32_t m_dst1 = 0;
  std::int32_t m_dst2 = 0;
  ILxDevNotifySource2Itf* m_source = nullptr;
  // Source device -> source level sent to DST2 and not yet seen there (one per source device).
  std::map<std::int32_t, std::int32_t> m_pending;
  // The notifications arrive on the client's thread and are handled on the main thread.
  CHandOverQueue<LxDevNotifyData> m_arrived;
};

}  // namespace lx::cli
