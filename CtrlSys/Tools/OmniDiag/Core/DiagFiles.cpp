/*
 * Converts scramble maps and port types between memory and their file forms, and writes the text
 * header and report. A text map is a header, a version line and two sides, inputs before outputs;
 * the readers consume one stream in that order, each starting where the last stopped. Map readers
 * fill in defaults first, so short or rejected input still leaves a complete map.
 */
#include "OmniDiag/Core/DiagFiles.h"

#include <charconv>

namespace lx::omnidiag {

namespace {

constexpr std::size_t kMaxVersionLine = 120;
constexpr const char* kVersionMarker = "$Version:";
constexpr const char* kRule = "#---------------------------------------------------------------";

// Returns the position after the number so that calls can be chained, or null when there are no
// digits or the number overflows an int. Blanks are skipped here because from_chars does not skip
// them; a tab is not skipped and fails.
const char* ParseInt(const char* at, const char* end, int& value) {
  while (at < end && *at == ' ') ++at;
  const auto [next, error] = std::from_chars(at, end, value);
  return error == std::errc() ? next : nullptr;
}

void WriteSide(std::ostream& out, const ScrambleSide& side) {
  out << kScrambleMapSize << '\n';
  for (std::size_t k = 0; k < kScrambleMapSize; ++k) {
    out << side.a12[k] << ' ' << side.a34[k] << " \"" << side.descriptions[k] << "\"\n";
  }
}

// A count of at most 256 on a line of its own, then that many entries.
bool ReadSide(std::istream& in, ScrambleSide& side) {
  // Passes over the empty line written between the two sides. At the end of the stream the line
  // holds no digits, so the count check below fails.
  std::string line;
  while (std::getline(in, line) && line.find_first_not_of(" \t\r") == std::string::npos) {
  }
  int count = 0;
  const char* end = line.data() + line.size();
  if (!ParseInt(line.data(), end, count) || count < 0 ||
      count > static_cast<int>(kScrambleMapSize)) {
    return false;
  }
  // Entries from count on keep the defaults set by ReadScrambleMap: a count of 100 leaves 100 to
  // 255 as they were.
  for (int k = 0; k < count; ++k) {
    if (!std::getline(in, line)) return false;
    int a12 = 0, a34 = 0;
    const char* at = ParseInt(line.data(), line.data() + line.size(), a12);
    at = at ? ParseInt(at, line.data() + line.size(), a34) : nullptr;
    // Checked while still int, since the casts below would wrap 65536 to 0.
    if (!at || a12 < 0 || a12 > 0xFFFF || a34 < 0 || a34 > 0xFFFF) return false;
    side.a12[k] = static_cast<std::uint16_t>(a12);
    side.a34[k] = static_cast<std::uint16_t>(a34);
    // The text lies between the first quote and the next; without both it is empty. In 5 6 "Cam 1"
    // the quotes are at 4 and 10, so 5 characters are taken from position 5.
    const std::size_t open = line.find('"');
    const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    side.descriptions[k] =
        close == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
  }
  return true;
}

// Maps the first count entries one to one, counted from 1: with a count of 128, entry 0 gets 1,
// entry 127 gets 128 and entry 128 onwards is unassigned.
void DefaultSide(ScrambleSide& side, std::size_t count) {
  for (std::size_t k = 0; k < kScrambleMapSize; ++k) {
    side.a12[k] = k < count ? static_cast<std::uint16_t>(k + 1) : kUnassignedCode;
    side.a34[k] = kUnassignedCode;
    side.descriptions[k].clear();
  }
}

// The three offsets are the starts of the side's code and text blocks. Nothing is bounds-checked
// here, so the caller must have checked the size.
void ReadBinarySide(std::span<const std::uint8_t> bytes, std::size_t a12At, std::size_t a34At,
                    std::size_t textAt, ScrambleSide& side) {
  for (std::size_t k = 0; k < kScrambleMapSize; ++k) {
    // Low byte first: 0x34 0x12 gives 0x1234.
    side.a12[k] = static_cast<std::uint16_t>(bytes[a12At + 2 * k] | bytes[a12At + 2 * k + 1] << 8);
    side.a34[k] = static_cast<std::uint16_t>(bytes[a34At + 2 * k] | bytes[a34At + 2 * k + 1] << 8);
    const auto* text = bytes.data() + textAt + kDescriptionChars * k;
    std::size_t length = 0;
    while (length < kDescriptionChars - 1 && text[length] != 0) ++length;
    // The length is explicit because a description that fills its field need not end in a zero
    // byte; at most kDescriptionChars - 1 characters are taken.
    side.descriptions[k].assign(reinterpret_cast<const char*>(text), length);
  }
}

void WriteReportSide(std::ostream& out, const ScrambleSide& side, int controllerStart) {
  out << "\tController\n\tAddr\t\tA1A2\t\tA3A4\t\tDescription\n";
  const auto code = [&](std::uint16_t value) {
    if (value == kUnassignedCode) {
      out << "\t--";
    } else {
      out << '\t' << value;
    }
  };
  for (std::size_t k = 0; k < kScrambleMapSize; ++k) {
    out << '\t' << controllerStart + static_cast<int>(k) << "\t\t";
    code(side.a12[k]);
    out << "\t\t";
    code(side.a34[k]);
    out << "\t\t\t" << side.descriptions[k] << '\n';
  }
}

}  // namespace

// Local time in the layout of asctime but without its line feed, which callers add themselves. %e
// pads a one-digit day with a blank.
std::string AscTimeText(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

std::string FileResultText(FileResult result) {
  switch (result) {
    case FileResult::kOk: return {};
    case FileResult::kCannotOpen: return "Could not open file.";
    case FileResult::kInvalidFormat: return "Invalid file format.";
  }
  return {};
}

// Every line but the last starts with '#', which ReadFileVersion relies on to skip them. The file
// version text must look like 1.2.3 for the file to be read back.
void WriteFileHeader(std::ostream& out, const FileHeaderTexts& texts, const std::string& fileType,
                     std::time_t when) {
  out << kRule << "\n#\n# " << texts.productName << "; " << texts.companyName << "\n#\n# "
      << fileType << "\n#\n# This file was automatically created.\n#\n# " << AscTimeText(when)
      << "\n#\n" << kRule << '\n' << kVersionMarker << texts.fileVersion << '\n';
}

// The first line not starting with '#' decides: it must hold the marker and three numbers with
// dots between, so an empty line there fails. "$Version:1.2.3" gives 1, 2 and 3; text after the
// third number is ignored. On success the stream stands at the line after it, where ReadSide goes
// on.
bool ReadFileVersion(std::istream& in, int& major, int& minor, int& build) {
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > kMaxVersionLine) line.resize(kMaxVersionLine);
    if (!line.empty() && line[0] == '#') continue;
    const std::size_t marker = line.find(kVersionMarker);
    if (marker == std::string::npos) return false;
    const char* end = line.data() + line.size();
    const char* at = ParseInt(line.data() + marker + std::string(kVersionMarker).size(), end, major);
    if (!at || at == end || *at != '.') return false;
    at = ParseInt(at + 1, end, minor);
    if (!at || at == end || *at != '.') return false;
    return ParseInt(at + 1, end, build) != nullptr;
  }
  return false;
}

ScrambleMap DefaultScrambleMap(std::size_t inputCount, std::size_t outputCount) {
  ScrambleMap map;
  DefaultSide(map.inputs, inputCount);
  DefaultSide(map.outputs, outputCount);
  return map;
}

void WriteScrambleMap(std::ostream& out, const ScrambleMap& map, const FileHeaderTexts& texts,
                      std::time_t when) {
  WriteFileHeader(out, texts, "Scramble Map File", when);
  WriteSide(out, map.inputs);
  out << '\n';
  WriteSide(out, map.outputs);
}

FileResult ReadScrambleMap(std::istream& in, std::size_t inputCount, std::size_t outputCount,
                           ScrambleMap& map) {
  map = DefaultScrambleMap(inputCount, outputCount);
  int major = 0, minor = 0, build = 0;
  if (ReadFileVersion(in, major, minor, build) && ReadSide(in, map.inputs) &&
      ReadSide(in, map.outputs)) {
    return FileResult::kOk;
  }
  // Resets again, because a failure in the outputs comes after the inputs were already
  // overwritten. The version has to parse, but its numbers are not compared with anything.
  map = DefaultScrambleMap(inputCount, outputCount);
  return FileResult::kInvalidFormat;
}

FileResult ReadBinaryScrambleMap(std::span<const std::uint8_t> bytes, std::size_t inputCount,
                                 std::size_t outputCount, ScrambleMap& map) {
  map = DefaultScrambleMap(inputCount, outputCount);
  // Must precede the reads below, which use fixed offsets into the bytes.
  if (bytes.size() != kBinaryMapBytes) return FileResult::kInvalidFormat;
  ReadBinarySide(bytes, 0, 1024, 2048, map.inputs);
  ReadBinarySide(bytes, 12800, 13824, 14848, map.outputs);
  return FileResult::kOk;
}

void WriteScrambleReport(std::ostream& out, const ScrambleMap& map, const FileHeaderTexts& texts,
                         std::time_t when, int controllerInputStart, int controllerOutputStart) {
  WriteFileHeader(out, texts, "Scramble Map in Report (.TXT) format", when);
  out << "\n\nScramble Table Size: " << kScrambleMapSize << "\n\n\nInput----------\n";
  WriteReportSide(out, map.inputs, controllerInputStart);
  out << "\n\nOutput----------\n";
  WriteReportSide(out, map.outputs, controllerOutputStart);
}

// The file has a fixed size: a shorter list is padded with zeros, a longer one refused rather than
// cut, with bytes left unchanged.
FileResult EncodePortTypes(std::span<const std::uint8_t> types, std::vector<std::uint8_t>& bytes) {
  if (types.size() > kPortTypeFileBytes) return FileResult::kInvalidFormat;
  bytes.assign(kPortTypeFileBytes, 0);
  std::copy(types.begin(), types.end(), bytes.begin());
  return FileResult::kOk;
}

// The caller supplies portCount, since padding zeros cannot be told from ports of type 0.
FileResult DecodePortTypes(std::span<const std::uint8_t> bytes, std::size_t portCount,
                           std::vector<std::uint8_t>& types) {
  if (bytes.size() != kPortTypeFileBytes || portCount > kPortTypeFileBytes) {
    return FileResult::kInvalidFormat;
  }
  types.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(portCount));
  return FileResult::kOk;
}

// The code is the index into the table: 1 gives "RS232 DTE", while 7 or -1 gives "Unknown".
std::string PortTypeName(int code) {
  constexpr const char* kNames[] = {"207M Dynamic", "RS232 DTE",        "RS232 DCE",
                                    "207M Master",  "207M Slave",       "207M Controlling",
                                    "207M Controlled"};
  return code >= 0 && code < static_cast<int>(std::size(kNames)) ? kNames[code] : "Unknown";
}

}  // namespace lx::omnidiag
