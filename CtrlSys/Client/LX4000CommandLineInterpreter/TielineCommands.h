// FREETL: frees one tieline for use elsewhere by deleting its reservation rows from the control
// database (with the administrative login). It changes no crosspoint.
// FREESRC LEVEL SAFE_INPUT: gives a physical level its safe input and starts the run's
// free-source tieline monitor, which routes that input onto tielines that feed nothing.
#pragma once

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

class CFreeTielineCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  std::int32_t m_tieline = 0;
};

class CTielineFreeSrcCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;
  // The monitor keeps working until the program stops.
  bool IsComplete() override { return false; }
};

}  // namespace lx::cli
