#include "OmniDiag/Core/ScrambleMapEdit.h"

namespace lx::omnidiag {

namespace {

std::string CodeText(std::uint16_t code) {
  return code == kUnassignedCode ? "--" : std::to_string(code);
}

}  // namespace

ScrambleTables TablesOf(const ScrambleMap& map) {
  return {map.inputs.a12, map.inputs.a34, map.outputs.a12, map.outputs.a34};
}

void TakeCodes(const ScrambleTables& tables, ScrambleMap& map) {
  map.inputs.a12 = tables.inputsA12;
  map.inputs.a34 = tables.inputsA34;
  map.outputs.a12 = tables.outputsA12;
  map.outputs.a34 = tables.outputsA34;
}

std::string ScrambleRowText(int address, std::uint16_t a12, std::uint16_t a34,
                            const std::string& description) {
  return std::to_string(address) + "\t" + CodeText(a12) + "\t" + CodeText(a34) + "\t" +
         description;
}

std::string OutputEntryProblem(const ScrambleMap& map, std::size_t row, std::size_t outputCount,
                               int controllerOutputStart) {
  const ScrambleSide& outputs = map.outputs;
  const std::uint16_t a12 = outputs.a12[row], a34 = outputs.a34[row];
  if (a12 != kUnassignedCode && a12 == a34) return "A1A2 and A3A4 values can not be equal.";
  for (std::size_t other = 0; other < outputCount && other < kScrambleMapSize; ++other) {
    if (other == row) continue;
    for (const std::uint16_t code : {a12, a34}) {
      if (code != kUnassignedCode && (outputs.a12[other] == code || outputs.a34[other] == code)) {
        return "Output " + std::to_string(code) + " used in controller output: " +
               std::to_string(controllerOutputStart + static_cast<int>(other)) +
               "\nDuplicates not allowed.";
      }
    }
  }
  return {};
}

}  // namespace lx::omnidiag
