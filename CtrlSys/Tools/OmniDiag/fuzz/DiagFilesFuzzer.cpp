// The files the tool reads from disk: the scramble map as text and as the binary map, the
// port type file, the salvo file and the S-record files of flash downloads. Any bytes give a result, never a crash or a read past them.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "OmniDiag/Core/Connections.h"
#include "OmniDiag/Core/DiagFiles.h"
#include "OmniDiag/Core/FlashDownload.h"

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
  std::istringstream recordText(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<std::string> records;
  std::string error;
  (void)ReadRecords(recordText, "input", records, error);
  return 0;
}
