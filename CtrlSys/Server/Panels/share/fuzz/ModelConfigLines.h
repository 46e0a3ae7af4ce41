// The fuzz target body of a panel model's configuration lines: arbitrary text, one line at a
// time, read by a model that never started (its own keywords beside the frame's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace lx::panel::fuzzing {

template <class Model>
int ReadConfigLines(const std::uint8_t* data, std::size_t size) {
  struct Reader final : Model {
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
