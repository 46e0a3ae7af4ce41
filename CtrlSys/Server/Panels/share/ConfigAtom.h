// CConfigAtom: the vocabulary of the panel configuration files. A field whose value is one of a
// fixed set of words becomes a four-character tag (a 32-bit value, first character in the most
// significant byte; 0 is no tag), and the panel code works with tags from then on. The words
// are matched whole, exactly and with case ("TRUE" is a flag word, "true" is not). Button
// functions also carry the code that indexes the models' state tables (67 columns).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lx::panel {

// A four-character tag as a number whose most significant byte is the first character.
constexpr std::int32_t ConfigTag(const char (&tag)[5]) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) << 24) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 16) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 8) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3])));
}

// The four characters of a tag ("" for 0).
std::string TagText(std::int32_t tag);

class CConfigAtom {
 public:
  static constexpr std::int32_t kButtonFunctionCount = 67;
  static constexpr std::int32_t kUserDefined = ConfigTag("BUDF");

  static bool GetBool(const std::string& word) { return word == "TRUE"; }
  static const char* BoolText(bool flag) { return flag ? "TRUE" : "FALSE"; }

  // Button functions: an unknown word gives 'BUDF', whose code is 0 like any non-function.
  static std::int32_t GetButtonFunction(const std::string& word);
  static std::int32_t ButtonFunctionCode(std::int32_t tag);
  // The tag at a place of the tag list (0 to 66); 'BUDF' for any other number.
  static std::int32_t ButtonFunctionTagAt(std::int32_t order);
  // The word written for the tag; empty for a tag that is no button function.
  static std::string ButtonFunctionText(std::int32_t tag);

  // Take modes; the index is the LxTakeMode of a take (0 automatic, 1 semi-automatic, 2 manual).
  static std::int32_t GetTakeMode(const std::string& word);
  static std::int32_t TakeModeIndex(std::int32_t tag);
  static std::int32_t TakeModeFromIndex(std::int32_t index);
  static std::string TakeModeText(std::int32_t tag);

  // The other families: an unknown word gives 0, a tag outside the family an empty text.
  static std::int32_t GetPanelMode(const std::string& word);
  static std::string PanelModeText(std::int32_t tag);
  static std::int32_t GetDisplayMode(const std::string& word);
  static std::string DisplayModeText(std::int32_t tag);
  static std::int32_t GetJobRequired(const std::string& word);
  static std::string JobRequiredText(std::int32_t tag);
  static std::int32_t GetReleaseMode(const std::string& word);
  static std::string ReleaseModeText(std::int32_t tag);
  static std::int32_t GetPanelModel(const std::string& word);
  // Only the models whose local settings carry their keyword (4701 to 4703) have one.
  static std::optional<std::string> PanelModelText(std::int32_t tag);
};

}  // namespace lx::panel
