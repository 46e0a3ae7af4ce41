// Messages and questions of the diagnostic command layer as modal message boxes.
#pragma once

#include "OmniDiag/Core/DiagResults.h"

namespace lx::omnidiag {

class QtDiagMessageSink : public IMessageSink {
 public:
  void Show(const std::string& caption, const std::string& text, MessageIcon icon) override;
  bool Ask(const std::string& caption, const std::string& text) override;
};

}  // namespace lx::omnidiag
