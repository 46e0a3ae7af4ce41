// CPanelTally: the tally part of a panel (8 GPI inputs, 4 output tallies) with the owner
// operations every panel model shares: input rules run salvos, previous sources and takes
// through the panel's route builder, outputs go to the panel as message 302, and a new
// distributor connection re-reads the crosspoints the outputs watch. Runs under the panel lock
// (inputs from the panel's messages, outputs from notifications); takes no lock of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "TallyInputOutput.h"

namespace lx::panel {

class CLx470xPanel;

class CPanelTally final : public CLxTallyInputOutput {
 public:
  static constexpr std::int32_t kInputs = 8;
  static constexpr std::int32_t kOutputs = 4;

  CPanelTally(CLx470xPanel& panel, CLogFileManager2* log, LxTallyConfig* config);

  // The outputs' registrations by request, each with the outputs that watch it.
  void RegisterTallies() override;
  void SendTallyOutputs() override;
  // False when the panel has no route builder.
  bool ExecuteTallySalvo(std::int32_t salvo) override;
  bool ExecutePreviousSource(std::int32_t destination) override;
  bool ExecutePreviousSourceFromPanel(std::int32_t destination) override;
  bool ExecuteTallyTake(std::int32_t source, std::int32_t destination) override;
  // The crosspoints of every destination level the outputs watch, fed to the outputs.
  void RefreshOutputTallies() override;
  const Registrations& TallyRegistrations() const { return m_registrations; }

 private:
  bool TakeRememberedSources(std::int32_t destination, bool savedByPanel);

  CLx470xPanel& m_panel;
};

// Message 302: the count 4, then output number and on (1) or off (0) for outputs 0 to 3.
std::vector<std::uint8_t> TallyOutputsPayload(const std::vector<bool>& outputs);

}  // namespace lx::panel
