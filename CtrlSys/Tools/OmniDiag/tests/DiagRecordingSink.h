// A message sink that keeps what the commands showed and asked, for the tests.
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
  // A question is kept as a message and answered with `answer`.
  bool Ask(const std::string& caption, const std::string& text) override {
    messages.push_back({caption, text, MessageIcon::kQuestion});
    return answer;
  }
  std::vector<Message> messages;
  bool answer = false;
};

}  // namespace lx::omnidiag
