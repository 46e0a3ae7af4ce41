// The engine's configuration: the keywords of the application's parameter text and the options
// of the control point's setup text. Keywords are found anywhere in the text, case-sensitive;
// a number after a keyword is read as a decimal integer (leading blanks, an optional sign, up
// to the first non-digit; no digits read as 0).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"

namespace probel {

using LogSink = std::function<void(LxLocalLogMode level, const std::string& text)>;

struct ProbelParameters {
  std::int32_t userId = 0;                // "UID="
  std::int32_t destinationNameLevel = 0;  // "DNL=" (SW-P-08)
  std::vector<std::int32_t> levels;       // "L=" and "LS={...}": physical level IDs in order
  std::uint32_t offset = 1;               // "OFFSET=" (0 or 1)
  bool talliesOn = true;                  // cleared by "MUTE"
  bool connectedFirst = false;            // "AUTO"
  bool echoSuppression = false;           // "PRES_HACK"
};

// "!P8" or "!p8" anywhere in the setup text selects SW-P-08.
bool IsP8Setup(const std::string& setupText);
// "!485" in the text: a standby controller leaves the line alone.
bool Has485Control(const std::string& text);

ProbelParameters ParseParameters(const std::string& text, bool p8Mode, const LogSink& log);
// "ACM=": at most three digits, 1 to 256; else 1.
std::uint32_t ParseAsyncMatrixNumber(const std::string& text);
// "PLAN={a,b,...}": the non-zero numbers; empty without both "PLAN={" and a "}" after it.
std::set<std::int32_t> ParsePlan(const std::string& text);

}  // namespace probel
