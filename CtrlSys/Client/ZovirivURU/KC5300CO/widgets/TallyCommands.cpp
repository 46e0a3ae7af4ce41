/*
 * Builds command buttons from a table and filters them by what the configuration grants. Create
 * must come first; until ApplyAccess has run, Allowed is false for each ID. ApplyAccess can run
 * again with another configuration. Looking up an ID that Create was not given throws
 * std::out_of_range.
 */
#include "TallyCommands.h"

#include "ControlLook.h"

namespace lx::kc5300 {

void TallyCommands::Create(QWidget* parent, const std::vector<Command>& commands, const std::function<void(int)>& onClick) {
  m_commands = commands;
  for (const Command& command : commands) {
    QPushButton* button = MakeCommandButton(command.text, parent, true);
    QObject::connect(button, &QPushButton::clicked, parent, [onClick, id = command.id] { onClick(id); });
    m_buttons[command.id] = button;
  }
}

void TallyCommands::ApplyAccess(ILxAppConfig5Info& config) {
  for (const Command& command : m_commands) {
    const bool granted = (config.*command.granted)() == S_OK;
    if (granted) m_allowed.insert(command.id);
    else m_allowed.erase(command.id);  // a right the configuration no longer grants
    m_buttons[command.id]->setVisible(granted);
    m_buttons[command.id]->setEnabled(granted);
  }
}

}  // namespace lx::kc5300
