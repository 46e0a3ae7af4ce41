// The scramble map as the view edits it: its codes to and from the router's tables, a row of
// its lists, and the check of an output entry (A1A2 equal to A3A4, or a code another output
// already uses, is refused).
#pragma once

#include <string>

#include "OmniDiag/Core/DiagFiles.h"
#include "OmniDiag/Core/DiagnosticCommPort.h"

namespace lx::omnidiag {

ScrambleTables TablesOf(const ScrambleMap& map);
// The codes of the tables; the descriptions stay.
void TakeCodes(const ScrambleTables& tables, ScrambleMap& map);
// "<address>\t<A1A2>\t<A3A4>\t<description>", "--" for an unassigned code.
std::string ScrambleRowText(int address, std::uint16_t a12, std::uint16_t a34,
                            const std::string& description);
// Empty when output `row` may keep its codes; otherwise the warning to show.
std::string OutputEntryProblem(const ScrambleMap& map, std::size_t row, std::size_t outputCount,
                               int controllerOutputStart);

}  // namespace lx::omnidiag
