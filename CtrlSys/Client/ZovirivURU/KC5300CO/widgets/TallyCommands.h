// The push-like command buttons of a tally control (they stay down until clicked again), each
// shown, enabled and allowed to act only when the workstation's configuration grants it.
#pragma once

#include <QPushButton>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "Interfaces/KC5300CO.h"

namespace lx::kc5300 {

class TallyCommands {
 public:
  struct Command {
    int id;
    const char* text;
    HRESULT (ILxAppConfig5Info::*granted)();  // answers S_OK when the workstation has the button
  };

  // Makes the buttons in the order given; a click reports the button's ID.
  void Create(QWidget* parent, const std::vector<Command>& commands, const std::function<void(int)>& onClick);
  // Shows and enables the granted buttons and hides and disables the others.
  void ApplyAccess(ILxAppConfig5Info& config);
  bool Allowed(int id) const { return m_allowed.contains(id); }
  bool Empty() const { return m_buttons.empty(); }
  QPushButton* operator[](int id) const { return m_buttons.at(id); }

 private:
  std::vector<Command> m_commands;
  std::map<int, QPushButton*> m_buttons;
  std::set<int> m_allowed;
};

}  // namespace lx::kc5300
