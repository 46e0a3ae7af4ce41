// The commands on one physical level through the system: PTAKE (one input to one output),
// PSTATUS (the input on every output of a level) and STATUSX (a range of a level's outputs as
// a crosspoint snapshot file, "crosspoints.xml").
#pragma once

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

class CPhysTakeCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_srcPort = -1;
  std::int32_t m_level = -1;
  std::int32_t m_dstPort = -1;
  bool m_broadcast = false;
  bool m_sourceMaster = false;
};

// What every output of one physical level shows, in port order, with the level's first port.
struct LevelCrosspoints {
  std::int32_t firstOutput = 0;
  std::vector<std::int32_t> inputs;
  // Each output's status: other than success, its input is not known (the router not read yet,
  // not ready, offline) and the number there is no crosspoint.
  std::vector<LxStatus> statuses;
};

// Base of the two commands that read a whole level's crosspoints.
class CLevelStatusCommand : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;

 protected:
  // The level's crosspoints; nothing, with the reason in the error list, when they cannot be
  // had. `levelSuffix` follows the level ID in the "could not find" message.
  std::optional<LevelCrosspoints> ReadLevel(std::int32_t level, const char* levelSuffix);
  // Fails the command naming how many of `level`'s outputs [first, last) are not known and why
  // (the first such output's status); true when every one is known.
  bool AllKnown(const LevelCrosspoints& level, std::size_t first, std::size_t last, const std::string& command);
};

class CPhysXPTStatusCommandProcessor : public CLevelStatusCommand {
 public:
  using CLevelStatusCommand::CLevelStatusCommand;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_level = 0;
};

class CStatusXPT : public CLevelStatusCommand {
 public:
  using CLevelStatusCommand::CLevelStatusCommand;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_level = 0;
  std::int32_t m_rangeStart = 0;
  std::int32_t m_rangeEnd = 0;
  std::int32_t m_router1 = 0;
  std::int32_t m_physLevel1 = 0;
  std::int32_t m_extended = 0;
  std::int32_t m_router2 = 0;
  std::int32_t m_physLevel2 = 0;
};

// The snapshot file's text for `inputs` (the outputs of the snapshot in order): all under the
// first router and level, or, when `split` is set and there are more than 512, the first 512
// there and the rest, numbered on from 513, under the second.
std::string CrosspointSnapshotXml(const std::vector<std::int32_t>& inputs, std::int32_t router1,
                                  std::int32_t physLevel1, bool split, std::int32_t router2,
                                  std::int32_t physLevel2);

}  // namespace lx::cli
