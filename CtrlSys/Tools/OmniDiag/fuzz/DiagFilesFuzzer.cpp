// The files the tool reads from disk: the scramble map as text and as the binary map, the
// port type file and the salvo file (the S-record files have the shared reader's own target).
// Any bytes give a result, never a crash or a read past them.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "OmniDiag/Core/Connections.h"
#include "OmniDiag/Core/DiagFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::omnidiag;
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  ScrambleMap map;
  (void)ReadScrambleMap(text, 256, 256, map);
  (void)ReadBinaryScrambleMap({data, size}, 256, 256, map);
  std::vector<std::uint8_t> types;
  (void)DecodePortTypes({data, size}, size % 300, types);
  std::istringstream salvoText(std::string(reinterpret_cast<const char*>(data), size));
  Salvo salvo;
  (void)ReadSalvo(salvoText, salvo);
  return 0;
}
