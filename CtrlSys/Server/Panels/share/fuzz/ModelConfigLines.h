// The fuzz target body of a panel model's configuration lines: arbitrary text, one line at a
// time, read by a model that never started (its own keywords beside the frame's). The model is
// built without its state table (reading configuration never dispatches a press, and binding
// the table would be most of each input's time) and logs nothing: a malformed line's error
// would start the panel log's queue thread, once per input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "PanelModelFrame.h"

namespace lx::panel::fuzzing {

template <class Model>
int ReadConfigLines(const std::uint8_t* data, std::size_t size) {
  struct Reader final : Model {
    Reader() : Model(WithoutStateTable{}) { this->SetLocalLogMode(llmLxNone); }
    using Model::ParseConfigLine;
  };
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  Reader model;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) model.ParseConfigLine(line);
  }
  return 0;
}

}  // namespace lx::panel::fuzzing
