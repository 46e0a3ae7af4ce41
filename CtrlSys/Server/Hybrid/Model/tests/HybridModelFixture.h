// A model whose log lines are kept for the tests to look at, and readers of card and port texts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Server/Hybrid/Model/HybridConfigFiles.h"

namespace lx::hybrid::test {

class HybridModelFixture : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kListenPort = 4100;

  HybridModelFixture()
      : model(HybridLogger(kListenPort, [this](int level, const std::string& text) { lines.emplace_back(level, text); })) {
    model.Reset(kListenPort, 1);
  }

  bool ReadCards(const std::string& text) {
    std::istringstream in(text);
    return ReadHybridCardsFile(in, "HybridCards_4100.cfg", model);
  }
  bool ReadPorts(const std::string& text) {
    std::istringstream in(text);
    return ReadHybridPortsFile(in, model);
  }
  // How many lines of this level carry this text (after the "4100: " prefix).
  int Count(int level, const std::string& text) const {
    return static_cast<int>(std::count(lines.begin(), lines.end(), std::make_pair(level, "4100: " + text)));
  }

  std::vector<std::pair<int, std::string>> lines;
  HybridPortModel model;
};

}  // namespace lx::hybrid::test
