// What the connections view works with besides the link: salvos (lists of input-to-output
// takes) and their file (*.svo: "input output" a line), the takes of a range, a diagonal and a
// reverse diagonal, the source word a small matrix's take carries, the lines of the read and
// salvo lists and the connection report (*.txt).
#pragma once

#include <cstdint>
#include <ctime>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "OmniDiag/Core/DiagFiles.h"

namespace lx::omnidiag {

using TakePair = std::pair<std::uint16_t, std::uint16_t>;  // input, output
using Salvo = std::vector<TakePair>;

// Decimal numbers separated by white space, two a pair until the end; a lone last number is
// dropped. A token that is not a number of 0 to 65535 makes the file invalid (the salvo is
// then empty).
FileResult ReadSalvo(std::istream& in, Salvo& salvo);
void WriteSalvo(std::ostream& out, const Salvo& salvo);
// "  5\t-->\t12", "TRI\t-->\t12" for the tri-state source.
std::string SalvoLine(const TakePair& take);

// (input, k) for every output k of start..end.
Salvo RangeTakes(std::uint16_t input, std::uint16_t start, std::uint16_t end);
// (input + k - start, k).
Salvo DiagonalTakes(std::uint16_t input, std::uint16_t start, std::uint16_t end);
// (input - (k - start), k); none when the input is smaller than the number of outputs.
std::optional<Salvo> ReverseDiagonalTakes(std::uint16_t input, std::uint16_t start,
                                          std::uint16_t end);

inline constexpr std::uint16_t kNotDistributedBit = 0x4000, kForwardTakeBit = 0x8000;
// On small matrices bit 14 unless the take is a distributed-control one, bit 15 for a forward
// take; other routers take the input as it is.
std::uint16_t TakeSource(std::uint16_t input, bool smallMatrix, bool distributed, bool forward);

// One output read back: "%3d\t-->\t\t%3d\t\t    " and bits 15 to 12 on small matrices,
// "\t%s\t-->\t\t%3d" otherwise ("TRI" for the tri-state source).
std::string CrosspointLine(int value, int output, bool smallMatrix);
std::string ReadListHeading(bool smallMatrix);

// The report: header, the router's name and the read list's lines ("DATA NOT VALID" without a
// valid router), every tab widened to columns 11, 16 and 20.
void WriteConnectionReport(std::ostream& out, const FileHeaderTexts& texts, std::time_t when,
                           int routerType, const std::vector<std::string>& readLines);
// The k-th tab of a line filled with blanks up to column 11, 16, 20; later tabs add nothing.
std::string WidenTabs(const std::string& line);

}  // namespace lx::omnidiag
