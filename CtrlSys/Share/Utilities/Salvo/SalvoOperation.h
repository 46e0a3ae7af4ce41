// One operation line of a salvo file as values: its keyword and the fields that keyword carries.
// The events that run a salvo are made from these; the recorders build them to write a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"

namespace lx::salvo {

// The operation keywords, in the order of the keyword table (SalvoKeywords.h).
enum class Keyword {
  Take,               // one source level to one destination level
  TakeAll,            // a source device to a destination device on all levels (preset mapping)
  SourceLpr,          // lock, protect or release one source level
  SourceLprAll,       // the same on every source level of a device
  DestLpr,            // lock, protect or release one destination level
  DestLprAll,         // the same on every destination level of a device
  Pause,              // wait before the next line runs
  PreviousSource,     // take the previous source of one destination level again
  PreviousSourceAll,  // the same on every destination level of a device
};

// The take flag `cMCRouterFlag` of a TAKE line for master-control routers.
enum class Master : std::int8_t { None = 0, Source = 1, Broadcast = 2 };

// Fields a keyword does not carry keep their defaults.
struct Operation {
  Keyword keyword = Keyword::Pause;
  std::int32_t destDevice = 0;    // TAKE, TAKE_ALL, PREVSRC, PREVSRC_ALL
  std::int32_t destLevel = 0;     // TAKE, PREVSRC
  std::int32_t sourceDevice = 0;  // TAKE, TAKE_ALL
  std::int32_t sourceLevel = 0;   // TAKE
  Master master = Master::None;   // TAKE
  std::int32_t device = 0;        // the lock/protect keywords
  std::int32_t level = 0;         // SOURCE_LPR, DEST_LPR
  LxLockProtRel lockOperation = lprLxRelease;  // the lock/protect keywords: 0 to 3
  std::int32_t milliseconds = 0;  // PAUSE: 0 or more

  bool operator==(const Operation&) const = default;
};

// What a salvo file holds: its operations in the order they run, and its button legend.
struct Content {
  std::vector<Operation> operations;
  std::string buttonLegend;  // empty when the file has no "BUTTON_LEGEND" line

  bool operator==(const Content&) const = default;
};

}  // namespace lx::salvo
