// A message sink and busy indicator that keep what the commands showed, for the tests.
#pragma once

#include <string>
#include <vector>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

struct RecordingSink : IMessageSink {
  struct Message {
    std::string caption, text;
    MessageIcon icon;
  };
  void Show(const std::string& caption, const std::string& text, MessageIcon icon) override {
    messages.push_back({caption, text, icon});
  }
  bool Ask(const std::string& caption, const std::string& text, MessageIcon icon) override {
    questions.push_back({caption, text, icon});
    return answerYes;
  }
  std::vector<Message> messages;
  std::vector<Message> questions;
  bool answerYes = false;
};

// A reset question as the reset asks it: the question, then the card it resets.
inline std::string ResetQuestionFor(const std::string& question, const std::string& card) {
  return question + "\n\nCard: " + card;
}

struct RecordingBusy : IBusyIndicator {
  void SetBusy(bool on) override { changes.push_back(on); }
  std::vector<bool> changes;
};

}  // namespace lx::omniconfig
