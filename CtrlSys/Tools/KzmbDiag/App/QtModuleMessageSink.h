// The module tool's messages and questions as modal message boxes.
#pragma once

#include "OmniConfig/Core/CommResults.h"

namespace lx::kzmbdiag {

class QtModuleMessageSink : public lx::omniconfig::IMessageSink {
 public:
  void Show(const std::string& caption, const std::string& text,
            lx::omniconfig::MessageIcon icon) override;
  bool Ask(const std::string& caption, const std::string& text,
           lx::omniconfig::MessageIcon icon) override;
};

}  // namespace lx::kzmbdiag
