// How the status client tells the operator something and asks a yes/no question: modal message
// boxes. Tests put a recorder in their place.
#pragma once

#include <string>

#include "MessageBoxes.h"

class QWidget;

namespace lx::statusdeck {

class Prompts {
 public:
  using Icon = lx::client::BoxIcon;
  virtual ~Prompts() = default;
  // Returns when the operator has closed it. `owner` may be null.
  virtual void Tell(QWidget* owner, Icon icon, const std::string& caption, const std::string& text) = 0;
  virtual bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text) = 0;
};

// The client programs' modal message boxes.
class MessageBoxPrompts : public Prompts {
 public:
  void Tell(QWidget* owner, Icon icon, const std::string& caption, const std::string& text) override;
  bool AskYesNo(QWidget* owner, const std::string& caption, const std::string& text) override;
};

}  // namespace lx::statusdeck
