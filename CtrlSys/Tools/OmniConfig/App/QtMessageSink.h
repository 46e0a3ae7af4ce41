// Messages of the command layer as modal message boxes.
#pragma once

#include "OmniConfig/Core/CommResults.h"

namespace lx::omniconfig {

class QtMessageSink : public IMessageSink {
 public:
  void Show(const std::string& caption, const std::string& text, MessageIcon icon) override;
  bool Ask(const std::string& caption, const std::string& text, MessageIcon icon) override;
};

}  // namespace lx::omniconfig
