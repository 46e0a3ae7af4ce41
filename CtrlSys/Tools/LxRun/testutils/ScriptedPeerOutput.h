// The output of a scripted peer process (one line an event) split by the "mark <name>" lines its
// script prints: the lines after each mark under its name, those before the first under "start".
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lx::run::testing {

inline std::map<std::string, std::vector<std::string>> Sections(const std::string& output) {
  std::map<std::string, std::vector<std::string>> sections;
  std::string section = "start";
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("mark ", 0) == 0) {
      section = line.substr(5);
    } else {
      sections[section].push_back(line);
    }
  }
  return sections;
}

}  // namespace lx::run::testing
