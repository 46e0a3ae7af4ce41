// The "Connections" view: level-0 takes (single, over a range, diagonal, reverse diagonal),
// reads of any output range, and salvos that can be edited, executed, kept in a salvo file
// (*.svo) and written as a report. Hidden without a valid configuration. Widgets carry object
// names for tests.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "OmniDiag/App/DiagView.h"
#include "OmniDiag/App/RangeDialog.h"
#include "OmniDiag/Core/Connections.h"

namespace lx::omnidiag {

class ConnectionsView : public DiagView {
 public:
  ConnectionsView(DiagDocument& document, IMessageSink& sink);

  void DocumentChanged() override;
  const Salvo& CurrentSalvo() const { return m_salvo; }
  QAction* Setting(const QString& name) const;

 private:
  QAction* AddSetting(QMenu* menu, const QString& text, const QString& name);
  void BuildMenus();
  void ExecuteSingle();
  void ReadRange();
  void ReadOutputs(int start, int end);
  void AutoRead();
  void RangeTake(int kind);  // 0 range, 1 diagonal, 2 reverse diagonal
  bool RunTakes(const Salvo& takes);
  void ExecuteSalvo();
  void AddTakes();
  void ModifyTake();
  void ShowSalvo();
  void OpenSalvo();
  void SaveSalvo(bool askName);
  // The report of what the view shows, headed like the tool's other text files.
  std::string ReportText();
  void StepEdit(QLineEdit* edit, QAction* up, QAction* down, int count);
  RangeDialog::Setup DialogSetup(RangeDialog::Mode mode, const QString& caption,
                                 const QString& ok, const QString& cancel);

  int m_inputs = 0, m_outputs = 0;
  bool m_small = false;
  Salvo m_salvo;
  QString m_salvoPath;
  QLineEdit *m_input, *m_output, *m_timestamp, *m_start, *m_end, *m_heading;
  QCheckBox* m_triState;
  QPushButton *m_rangeTake, *m_reverse;
  QListWidget *m_readList, *m_salvoList;
  QLabel* m_fileLabel;
  QAction *m_autoRead, *m_readsToSalvo, *m_incInput, *m_decInput, *m_incOutput, *m_decOutput,
      *m_distributed, *m_forward;
};

}  // namespace lx::omnidiag
