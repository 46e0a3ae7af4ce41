// A message sink that records what the tool shows and asks, answering questions from a list
// (no once the list is used up).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "OmniConfig/Core/CommResults.h"

namespace lx::kzmbdiag::testing {

struct RecordingSink : lx::omniconfig::IMessageSink {
  void Show(const std::string& caption, const std::string& text,
            lx::omniconfig::MessageIcon) override {
    messages.push_back(caption + ": " + text);
  }
  bool Ask(const std::string& caption, const std::string& text,
           lx::omniconfig::MessageIcon) override {
    questions.push_back(caption + ": " + text);
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
  }
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::deque<bool> answers;
};

}  // namespace lx::kzmbdiag::testing
