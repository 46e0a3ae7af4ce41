// The "Flash Memory" view: S-record files (*.mx) for the card's components, downloaded one
// after another with "Write Flash", each row's progress bar and the status line following the
// records; a modal progress box offers Cancel between records. Which rows are offered depends
// on the control card and router type. Widgets carry object names for tests.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <array>

#include "OmniDiag/App/DiagView.h"

class QProgressDialog;

namespace lx::omnidiag {

class FlashView : public DiagView {
 public:
  FlashView(DiagDocument& document, IMessageSink& sink);

  void DocumentChanged() override;
  void WriteFlash();
  void SetFile(std::size_t row, const QString& path) { m_rows.at(row).edit->setText(path); }

  // Rows in download order: main, matrix, communications, PLD 0, PLD 1, PLD 2.
  enum Row : std::size_t { kMain, kMatrix, kComm, kPld0, kPld1, kPld2, kRowCount };

 private:
  struct FileRow {
    std::uint8_t component = 0;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;
    QPushButton* browse = nullptr;
    QProgressBar* progress = nullptr;
    void SetOffered(bool offered) const;
  };
  void ResetProgress();
  bool Download(FileRow& row, QProgressDialog& box);

  std::array<FileRow, kRowCount> m_rows;
  QLineEdit* m_status;
  QPushButton* m_write;
};

}  // namespace lx::omnidiag
