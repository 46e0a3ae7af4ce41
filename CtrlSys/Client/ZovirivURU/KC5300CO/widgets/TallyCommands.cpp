#include "TallyCommands.h"

#include "ControlLook.h"

namespace lx::kc5300 {

void TallyCommands::Create(QWidget* parent, const std::vector<Spec>& specs, const std::function<void(int)>& onClick) {
  m_specs = specs;
  for (const Spec& spec : specs) {
    QPushButton* button = MakeCommandButton(spec.text, parent, true);
    QObject::connect(button, &QPushButton::clicked, parent, [onClick, id = spec.id] { onClick(id); });
    m_buttons[spec.id] = button;
  }
}

void TallyCommands::ApplyAccess(ILxAppConfig5Info& config) {
  for (const Spec& spec : m_specs) {
    const bool granted = (config.*spec.granted)() == S_OK;
    if (granted) m_allowed.insert(spec.id);
    m_buttons[spec.id]->setVisible(granted);
    m_buttons[spec.id]->setEnabled(granted);
  }
}

}  // namespace lx::kc5300
