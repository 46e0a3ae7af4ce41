// The flash download view ("Flash Memory"): one row per flash image of the card (its file,
// "Browse...", a progress bar), the status line, "Write Flash", and the flash configuration
// file that keeps the chosen files. While an image goes out, a progress window shows the
// bytes sent and offers "Cancel".
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <array>
#include <memory>

#include "OmniConfig/Core/FlashConfig.h"
#include "OmniConfig/App/RouterView.h"

namespace lx::omniconfig {

class FlashView : public RouterView {
 public:
  explicit FlashView(RouterConfigDoc& doc, QWidget* parent = nullptr);

  // Lays the rows out for the card type the document read.
  void SetUpRows();
  void Refresh(RefreshReason) override { SetUpRows(); }
  QLineEdit& FileEdit(std::size_t row) { return *m_rows[row].file; }
  QProgressBar& Progress(std::size_t row) { return *m_rows[row].progress; }
  QLabel& RowLabel(std::size_t row) { return *m_rows[row].label; }
  QPushButton& WriteButton() { return *m_write; }
  QString StatusText() const { return m_status->text(); }
  // The FTP service's port and login (the card's address is the document's).
  void SetFtpTarget(const FtpTarget& ftp) { m_ftp = ftp; }
  // The progress window while a transfer runs, else null.
  QProgressDialog* TransferProgressWindow() { return m_progressWindow.get(); }

  bool WriteFlash();
  bool SaveConfig(const QString& path);
  bool ReadConfig(const QString& path);

 private:
  struct Row {
    QLabel* label;
    QLineEdit* file;
    QPushButton* browse;
    QProgressBar* progress;
    std::uint32_t code = 0;
    bool shown = false;
  };

  void ResetAll();
  void Browse(std::size_t row);
  bool OnBytes(std::uint64_t sent, std::uint64_t total);

  std::array<Row, kFlashRows> m_rows{};
  QLabel* m_status;
  QPushButton* m_write;
  FtpTarget m_ftp;
  std::unique_ptr<QProgressDialog> m_progressWindow;
};

}  // namespace lx::omniconfig
