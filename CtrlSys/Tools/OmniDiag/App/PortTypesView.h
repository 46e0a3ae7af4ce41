// The "Port Types" view of small-matrix routers (types 28 and 56): each port's machine-control
// or RS-232 role, the reverse input/output switch and the take delay, read from and written to
// the router and kept in the port type file (*.prt). Hidden for other router types.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include <array>

#include "OmniDiag/App/DiagView.h"

namespace lx::omnidiag {

inline constexpr std::size_t kPortTypeCodes = 7;

class PortTypesView : public DiagView {
 public:
  PortTypesView(DiagDocument& document, IMessageSink& sink);

  void DocumentChanged() override;
  const PortTypes& Ports() const { return m_ports; }

 private:
  void Refresh();
  void ShowSelectedType();
  void SetSelectedType(std::uint8_t code);
  QString Line(std::size_t port) const;
  void Read();
  void Write();
  void Open();
  void Save(bool askName);

  PortTypes m_ports;
  bool m_ethernet = false;
  QString m_path;
  QListWidget* m_list;
  std::array<QRadioButton*, kPortTypeCodes> m_types{};
  QLabel* m_reverseLabel;
  QComboBox* m_reverse;
  QLineEdit* m_takeDelay;
};

}  // namespace lx::omnidiag
