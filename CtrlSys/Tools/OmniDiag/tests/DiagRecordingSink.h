// A message sink that keeps what the commands showed, for the tests.
#pragma once

#include <string>
#include <vector>

#include "OmniDiag/Core/DiagResults.h"

namespace lx::omnidiag {

struct RecordingSink : IMessageSink {
  struct Message {
    std::string caption, text;
    MessageIcon icon;
  };
  void Show(const std::string& caption, const std::string& text, MessageIcon icon) override {
    messages.push_back({caption, text, icon});
  }
  std::vector<Message> messages;
};

}  // namespace lx::omnidiag
