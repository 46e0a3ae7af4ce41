// The input/output range dialog: one input and one output (a take of the salvo), or one input
// and a range of outputs (range and diagonal takes) of the connections view. The entries are checked against the caller's limits when
// the operator confirms; a fault is shown and the dialog stays open. The caller's entry
// changes only on confirm.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "OmniConfig/Core/CommResults.h"
#include "OmniConfig/Core/ConnectionTakes.h"

namespace lx::omniconfig {

class RangeDialog : public QDialog {
 public:
  RangeDialog(RangeShape shape, RangeEntry& entry, const RangeLimits& limits,
              const QString& title, IMessageSink& messages, QWidget* parent = nullptr,
              const QString& confirmText = "Execute", const QString& cancelText = "Cancel");

  QLineEdit& InputEdit() { return *m_input; }
  QLineEdit& FirstOutputEdit() { return *m_first; }
  QLineEdit& LastOutputEdit() { return *m_last; }
  QPushButton& ExecuteButton() { return *m_execute; }
  QPushButton& CancelButton() { return *m_cancel; }
  QString HintText() const { return m_hint->text(); }

 private:
  void Confirm();

  RangeShape m_shape;
  RangeEntry& m_entry;
  RangeLimits m_limits;
  IMessageSink& m_messages;
  QLabel* m_hint;
  QLineEdit* m_input;
  QLineEdit* m_first;
  QLineEdit* m_last;
  QPushButton* m_execute;
  QPushButton* m_cancel;
};

}  // namespace lx::omniconfig
