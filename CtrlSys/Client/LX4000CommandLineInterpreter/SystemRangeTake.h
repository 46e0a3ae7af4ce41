// 4K_RANGETAKE: a numbered series of physical takes through the system (the controller's router
// control), several takes to a call: the system-side counterpart of RANGETAKE.
#pragma once

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

class CLX4000RangeTakeCmdProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  // Sends one list; true when every take of it was done.
  bool SendList(CEECPProtocolClient& client, const std::vector<LxRtrTakeData2>& takes);

  std::int32_t m_level = -1;
  std::int32_t m_firstSrc = -1;
  std::int32_t m_firstDst = -1;
  std::int32_t m_count = -1;
  std::int32_t m_perMessage = 1;
};

}  // namespace lx::cli
