// The informational commands: SHOW (the names the controller knows for one kind of object,
// with their IDs) and VER (this program's version and the installed system's).
#pragma once

#include "LX4000CommandLineInterpreter/CommandProcessor.h"

namespace lx::cli {

class CShowCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override;
  bool Execute() override;

 private:
  void PrintCategoryContents(CEECPProtocolClient& client, const std::map<std::int32_t, std::string>& categories);

  std::int32_t m_kind = -1;
};

class CVersionInfoCommandProcessor : public CLX4000CommandProcessor {
 public:
  using CLX4000CommandProcessor::CLX4000CommandProcessor;
  static std::string Usage();
  bool ParseArguments() override { return true; }
  bool Execute() override;
};

}  // namespace lx::cli
