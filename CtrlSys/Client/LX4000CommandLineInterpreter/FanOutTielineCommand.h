// FANOUT_TIE NUMPORTS LEVEL1 PORT1 LEVEL2 PORT2 ...: keeps a group of router outputs on one
// source device, as the upstream ports of a fan-out tieline: a key output and two or more child
// outputs (a video output that feeds a dis-embedder, say, and the outputs that carry that
// source's other levels). A source switched to the key output is taken to the child outputs,
// and a source switched to a child output to the key output, each time as the source device's
// own input on the level of the output. It watches the group's outputs through the command
// line's router-port notification source and keeps working until the program stops.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "LX4000CommandLineInterpreter/CommandProcessor.h"
#include "LX4000CommandLineInterpreter/HandOverQueue.h"
#include "LX4000CommandLineInterpreter/OwnedSink.h"
#include "Utilities/Routing/PresetMapper.h"

namespace lx::cli {

class CFanOutTielineCmdProcessor : public CLX4000CommandProcessor, public COwnedSink<ILxRtrPortNotifySink4Itf> {
 public:
  // A router output: (physical level ID, port).
  using Port = std::pair<std::int32_t, std::int32_t>;

  CFanOutTielineCmdProcessor(const TokenList& tokens, std::size_t keywordIndex, CLX4000CommandLine& commandLine,
                             ParseMessages& parseMessages);
  ~CFanOutTielineCmdProcessor() override;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  bool IsComplete() override { return false; }

  // ILxRtrPortNotifySink4Itf
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events, LxStatus* status) override;
  HRESULT RtrPortNotifyDisconnect(LxStatus* status) override;

 private:
  bool ParsePort(std::size_t levelArgument, const char* role, Port* port);
  bool Register(const Port& port);
  // On the main thread: the takes that keep the group on one source device.
  void HandleChanges(const std::vector<LxRtrNotifyData3>& events);
  void OnChildChange(const LxRtrNotifyData3& event, std::vector<LxRtrTakeData2>& takes);
  void OnKeyChange(const LxRtrNotifyData3& event, std::vector<LxRtrTakeData2>& takes);
  // The source device of a change: the one the change names, else the one of its input.
  static std::int32_t SourceDevice(const LxRtrNotifyData3& event);
  bool SourceLevels(std::int32_t device, std::vector<tagLEVELINFO>* levels);
  void SendTakes(const std::vector<LxRtrTakeData2>& takes);

  Port m_key{0, 0};
  std::int32_t m_keyInput = 0;
  // Child output -> the input last reported on it (0 until one is).
  std::map<Port, std::int32_t> m_children;
  CPresetMapper m_mapper;
  ILxRtrPortNotifySource4Itf* m_source = nullptr;
  CHandOverQueue<LxRtrNotifyData3> m_changes;
};

}  // namespace lx::cli
