// The "Scramble Map" view: the two physical codes and a description of every controller input
// and output, read from and written to the router, kept in the scramble map file (*.scr), read
// from the older program's binary map, written as a report, and edited a row at a time in the
// entry dialog. Shown only with a valid configuration and the scramble map enabled.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "OmniDiag/App/DiagView.h"
#include "OmniDiag/Core/ScrambleMapEdit.h"

namespace lx::omnidiag {

// One row's codes (an empty edit is unassigned) and description (at most 21 characters).
class ScrambleEntryDialog : public QDialog {
 public:
  ScrambleEntryDialog(const QString& label, std::uint16_t a12, std::uint16_t a34,
                      const std::string& description, QWidget* parent);
  std::uint16_t A12() const { return Code(m_a12); }
  std::uint16_t A34() const { return Code(m_a34); }
  std::string Description() const { return m_description->text().toStdString(); }

 private:
  static std::uint16_t Code(const QLineEdit* edit);
  QLineEdit *m_a12, *m_a34, *m_description;
};

class ScrambleMapView : public DiagView {
 public:
  ScrambleMapView(DiagDocument& document, IMessageSink& sink);

  void DocumentChanged() override;
  const ScrambleMap& Map() const { return m_map; }

 private:
  void BuildMenus();
  void Reset();
  void ShowMap();
  void EditRow(bool output);
  void Read();
  void Write();
  void Open(bool binary);
  void Save(bool askName);
  // The report of what the view shows, headed like the tool's other text files.
  std::string ReportText();

  std::size_t m_inputs = 0, m_outputs = 0;
  ScrambleMap m_map;
  QString m_path;
  QListWidget *m_inputList, *m_outputList;
};

}  // namespace lx::omnidiag
