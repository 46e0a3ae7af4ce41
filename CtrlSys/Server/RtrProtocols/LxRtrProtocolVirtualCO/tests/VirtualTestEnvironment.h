// What the virtual router's tests share: one set of install roots for the whole test program
// (the logs directory is resolved once per process) and level records.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRtrProtocolVirtualCO/CrosspointJournal.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace virtual_test {

inline lx::testing::TempInstallRoots& Roots() {
  static lx::testing::TempInstallRoots roots;
  return roots;
}

inline std::filesystem::path LogsDir() { return Roots().UserLocalRoot() / "logs"; }
inline std::filesystem::path SavedStateDir() { return Roots().UserLocalRoot() / "state"; }
inline std::filesystem::path XptFile(std::int32_t levelID) {
  return SavedStateDir() / ("XPT-" + std::to_string(levelID) + ".dat");
}

inline std::string ReadXptFile(std::int32_t levelID) {
  return lx::testing::TempInstallRoots::ReadFile(XptFile(levelID));
}

inline void WriteXptFile(std::int32_t levelID, const std::string& text) {
  std::filesystem::create_directories(SavedStateDir());
  std::ofstream(XptFile(levelID), std::ios::binary) << text;
}

inline std::filesystem::path JournalFile(std::int32_t levelID) {
  return SavedStateDir() / ("XPT-" + std::to_string(levelID) + ".jnl");
}
inline std::filesystem::path OldJournalFile(std::int32_t levelID) {
  return SavedStateDir() / ("XPT-" + std::to_string(levelID) + ".jnl.old");
}

// The records of the level's journal that read whole.
inline std::vector<lx::virtualrtr::JournalRecord> JournalOf(std::int32_t levelID) {
  return lx::virtualrtr::ParseJournal(lx::testing::TempInstallRoots::ReadFile(JournalFile(levelID))).records;
}

// The crosspoint file and its journals.
inline void RemoveXptFile(std::int32_t levelID) {
  Roots();
  std::filesystem::remove(XptFile(levelID));
  std::filesystem::remove(JournalFile(levelID));
  std::filesystem::remove(OldJournalFile(levelID));
}

inline LxPhysLvlInfo3 Level(std::int32_t id, std::int32_t number, std::int32_t signalType, std::int32_t inputs,
                            std::int32_t outputs) {
  LxPhysLvlInfo3 info;
  info.lLvlID = id;
  info.lLvlNum = number;
  info.lInputStart = 1;
  info.lInputEnd = inputs;
  info.lOutputStart = 1;
  info.lOutputEnd = outputs;
  info.lSignalType = signalType;
  return info;
}

}  // namespace virtual_test
