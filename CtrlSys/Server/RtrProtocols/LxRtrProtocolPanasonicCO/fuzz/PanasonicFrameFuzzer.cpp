// A received frame of any bytes: pushed byte by byte as the receive does, then read as the
// answers are (command, fields, error code, text).
#include <cstdint>
#include <string>

#include "LxRtrProtocolPanasonicCO/PanasonicMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::panasonic::CPanasonicMsg frame;
  for (std::size_t i = 0; i < size && frame.PushByte(data[i]); ++i) {
  }
  frame.IsValidFrame();
  frame.IsCommand("ABSC");
  frame.GetErrorCode();
  frame.ToText();
  std::string text;
  while (frame.GetFieldString(text)) {
  }
  frame.GetFieldChar();
  frame.GetFieldHex();
  frame.GetFieldHex8();
  return 0;
}
