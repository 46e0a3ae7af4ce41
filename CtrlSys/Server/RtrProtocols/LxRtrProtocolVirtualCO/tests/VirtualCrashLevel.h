// The level the crash driver takes on and the kill test reads back.
#pragma once

#include "Interfaces/LxRtrProtocol.h"

namespace virtual_crash {

inline constexpr std::int32_t kLevelID = 400;
inline constexpr std::int32_t kLevelNumber = 1;
inline constexpr std::int32_t kInputs = 64;
inline constexpr std::int32_t kThreads = 4;
inline constexpr std::int32_t kOutputsPerThread = 64;
inline constexpr std::int32_t kTakesPerCall = 8;

inline LxPhysLvlInfo3 LevelInfo() {
  LxPhysLvlInfo3 info;
  info.lLvlID = kLevelID;
  info.lLvlNum = kLevelNumber;
  info.lInputStart = 1;
  info.lInputEnd = kInputs;
  info.lOutputStart = 1;
  info.lOutputEnd = kThreads * kOutputsPerThread;
  info.lSignalType = 1;
  return info;
}

}  // namespace virtual_crash
