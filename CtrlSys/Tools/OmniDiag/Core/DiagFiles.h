// The files the diagnostic tool reads and writes: the comment header of its text files, the
// scramble map (text "*.scr", the older program's binary map, the text report) and the port
// type file ("*.prt"). Readers of outside files answer what was wrong, never crash on what
// they are given, and leave the default map after a failed read.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace lx::omnidiag {

enum class FileResult { kOk, kCannotOpen, kInvalidFormat };
// "Could not open file." / "Invalid file format."; empty for success.
std::string FileResultText(FileResult result);

// The local time in the C library's asctime form, without its newline.
std::string AscTimeText(std::time_t when);

struct FileHeaderTexts {
  std::string productName, companyName, fileVersion;
};

// The twelve header lines (the local time of `when` in the C library's asctime form), the
// last "$Version:" with the file version.
void WriteFileHeader(std::ostream& out, const FileHeaderTexts& texts, const std::string& fileType,
                     std::time_t when);
// Skips the "#" lines; true when the first other line holds "$Version:" and three numbers
// separated by ".". The stream is left after that line.
bool ReadFileVersion(std::istream& in, int& major, int& minor, int& build);

inline constexpr std::size_t kScrambleMapSize = 256;
inline constexpr std::uint16_t kUnassignedCode = 0xFFFF;
inline constexpr std::size_t kBinaryMapBytes = 40456;
inline constexpr std::size_t kDescriptionChars = 21;

struct ScrambleSide {
  std::array<std::uint16_t, kScrambleMapSize> a12{}, a34{};
  std::array<std::string, kScrambleMapSize> descriptions;
  bool operator==(const ScrambleSide&) const = default;
};
struct ScrambleMap {
  ScrambleSide inputs, outputs;
  bool operator==(const ScrambleMap&) const = default;
};

// Entry k below the count: A1A2 = k + 1, A3A4 unassigned; the others both unassigned; no
// descriptions.
ScrambleMap DefaultScrambleMap(std::size_t inputCount, std::size_t outputCount);

void WriteScrambleMap(std::ostream& out, const ScrambleMap& map, const FileHeaderTexts& texts,
                      std::time_t when);
// Into a map that starts as the default of the counts; after a failure it is that default.
FileResult ReadScrambleMap(std::istream& in, std::size_t inputCount, std::size_t outputCount,
                           ScrambleMap& map);
FileResult ReadBinaryScrambleMap(std::span<const std::uint8_t> bytes, std::size_t inputCount,
                                 std::size_t outputCount, ScrambleMap& map);
// The text report; rows are numbered from the controller starts of the first level.
void WriteScrambleReport(std::ostream& out, const ScrambleMap& map, const FileHeaderTexts& texts,
                         std::time_t when, int controllerInputStart, int controllerOutputStart);

inline constexpr std::size_t kPortTypeFileBytes = 256;
// 256 bytes, byte k the type of port k + 1, 0 after the last port; more ports than that are
// refused as invalid.
FileResult EncodePortTypes(std::span<const std::uint8_t> types, std::vector<std::uint8_t>& bytes);
// The first `portCount` bytes of a file of exactly 256 bytes.
FileResult DecodePortTypes(std::span<const std::uint8_t> bytes, std::size_t portCount,
                           std::vector<std::uint8_t>& types);
// "207M Dynamic" .. "207M Controlled" for 0 to 6; "Unknown" otherwise.
std::string PortTypeName(int code);

}  // namespace lx::omnidiag
