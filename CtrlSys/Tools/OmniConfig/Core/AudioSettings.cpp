/*
 * Converts between the card's raw audio numbers and the texts of the adjustment view. A typed gain
 * passes through RawGainOf and a selection through CheckAudioSelection before either is used as a
 * raw value, while the cell functions build the list rows from raw settings. Nothing here keeps
 * state.
 */
#include "OmniConfig/Core/AudioSettings.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace lx::omniconfig {

namespace {

// Kept positive: showing a gain subtracts it and parsing adds it, so raw 875 shows as -0.5.
constexpr float kGainFloorDb = 88.0f;

std::string Printf(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Number(std::uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%4u", static_cast<unsigned>(n));
  return text;
}

std::string Polarity(bool inverted) {
  char text[16];
  // Both texts are eight characters, so the column keeps its width either way.
  std::snprintf(text, sizeof text, "%5s", inverted ? "Inverted" : "        ");
  return text;
}

}  // namespace

std::string GainText(std::uint32_t raw) {
  return Printf("%.1f", static_cast<float>(raw) / 10.0f - kGainFloorDb);
}

std::string GainCell(std::uint32_t raw) {
  return Printf("%5.1f", static_cast<float>(raw) / 10.0f - kGainFloorDb);
}

TypedGain RawGainOf(const std::string& text) {
  const double db = std::strtod(text.c_str(), nullptr);  // no number: 0
  // "12.5" gives 1005 and is cut to 1000; "-90" gives -20 and becomes 0.
  const double raw = std::trunc((db + kGainFloorDb) * 10.0);
  // Negated so that NaN, which fails every comparison, also ends here and never reaches the
  // integer cast.
  if (!(raw >= 0)) return {0, true};
  if (raw > kMaxRawGain) return {kMaxRawGain, true};
  return {static_cast<std::uint32_t>(raw), false};
}

CheckedSelection CheckAudioSelection(const AudioSelection& s, std::uint32_t limit) {
  if (s.single) {
    if (s.number < 0 || s.number > limit) return {"Invalid Input"};
    return {{}, static_cast<std::uint32_t>(s.number), 1};
  }
  // The end is tested first, so a reversed range is reported as an end fault. Start 10 and end 12
  // give first 10, count 3.
  if (s.end < s.start || s.end > limit) return {"Invalid End Input"};
  if (s.start < 0 || s.start > limit) return {"Invalid Start Input"};
  return {{}, static_cast<std::uint32_t>(s.start), static_cast<std::uint32_t>(s.end - s.start + 1)};
}

std::uint32_t PhysicalInputOf(std::uint32_t mono) { return mono % 2 ? (mono + 1) / 2 : mono / 2; }

std::uint32_t ChannelOf(std::uint32_t mono) { return mono % 2 ? 1 : 2; }

std::vector<std::string> MonoInputCells(std::uint32_t mono, const InputAudioSetting& setting) {
  return {Number(mono), GainCell(setting.gain), Polarity(setting.inverted)};
}

std::vector<std::string> PhysicalInputCells(std::uint32_t mono, const InputAudioSetting& setting) {
  return {Number(PhysicalInputOf(mono)), std::to_string(ChannelOf(mono)), GainCell(setting.gain),
          Polarity(setting.inverted)};
}

std::vector<std::string> OutputCells(std::uint32_t output, bool mixOn) {
  return {Number(output), mixOn ? "Enabled" : "       "};
}

}  // namespace lx::omniconfig
