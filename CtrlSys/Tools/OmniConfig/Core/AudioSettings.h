// The audio settings of the router model with product id 100: per mono input a gain from
// -88.0 dB to +12.0 dB in steps of 0.1 dB (raw 0 to 1000, 880 is 0.0 dB) and a polarity
// inversion, per output the mono mix. How the audio adjustment view turns texts into raw
// values and back, checks the selection and shows the rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lx::omniconfig {

inline constexpr std::uint32_t kAudioProduct = 100;
inline constexpr std::uint32_t kMonoInputs = 4096;  // the model's 2048 stereo inputs
inline constexpr std::uint32_t kAudioOutputs = 2048;
inline constexpr std::uint32_t kMaxRawGain = 1000, kUnityRawGain = 880;

struct InputAudioSetting {
  std::uint32_t gain = kUnityRawGain;
  bool inverted = false;
};

// The gain in dB ("%.1f" for the edit, "%5.1f" for the list).
std::string GainText(std::uint32_t raw);
std::string GainCell(std::uint32_t raw);
// A typed gain in dB: (x + 88) x 10 truncated toward zero, then clamped to 0 to 1000 (a text
// that is no number counts as 0 dB); `clamped` says the text must be rewritten.
struct TypedGain {
  std::uint32_t raw = kUnityRawGain;
  bool clamped = false;
};
TypedGain RawGainOf(const std::string& text);

// The selection of the view: one number or a range, checked against `limit` (4096 mono
// inputs or 2048 outputs). A fault is the message to show; otherwise first and count.
struct AudioSelection {
  bool single = true;
  std::int64_t number = 1, start = 1, end = 1;
};
struct CheckedSelection {
  std::string fault;
  std::uint32_t first = 0, count = 0;
};
CheckedSelection CheckAudioSelection(const AudioSelection& selection, std::uint32_t limit);

// Mono input n is physical input (n + 1) / 2, channel 1 when n is odd, else input n / 2
// channel 2.
std::uint32_t PhysicalInputOf(std::uint32_t mono);
std::uint32_t ChannelOf(std::uint32_t mono);

// The rows of the list: mono number, gain and polarity; physical input, channel, gain and
// polarity; output and mono mix.
std::vector<std::string> MonoInputCells(std::uint32_t mono, const InputAudioSetting& setting);
std::vector<std::string> PhysicalInputCells(std::uint32_t mono, const InputAudioSetting& setting);
std::vector<std::string> OutputCells(std::uint32_t output, bool mixOn);

}  // namespace lx::omniconfig
