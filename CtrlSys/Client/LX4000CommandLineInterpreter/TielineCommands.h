// FREETL: frees one tieline for use elsewhere by deleting its reservation rows from the control
// database (with the administrative login). It changes no crosspoint.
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

}  // namespace lx::cli
