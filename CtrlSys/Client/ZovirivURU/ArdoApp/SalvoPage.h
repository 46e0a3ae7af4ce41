// CSalvoPage: the "Salvos" page. It shows the salvos of the client configuration as buttons,
// runs the selected one (a system salvo on the controller, a local salvo file here against the
// same device control), shows its operations (View Salvo), and records local salvos: while
// recording, the control models write every take and lock/protect that the operator makes on the
// other pages into the salvo recorder's temporary salvo; this page starts, pauses, stops and
// cancels the recording, saves it into a local salvo button's file and clears such a file.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Interfaces/KC5300CO.h"
#include "LxButtonPanel.h"
#include "PanelScrollButtons.h"
#include "SalvoClientSink.h"

class CEECPProtocolClient;

class CSalvoPage : public QWidget, public ILxButtonPanelCallbacks, public CSalvoRunReceiver {
 public:
  enum SalvoPageState {
    spsSelected = 0,   // idle, a salvo button is selected
    spsClearing = 1,   // the next local salvo pressed loses its file
    spsSaving = 2,     // the next local salvo pressed receives the recording
    spsRecording = 3,
    spsPaused = 4,
    spsRecorded = 5,   // recording stopped, not yet saved
    spsIdle = 6,       // idle, no salvo button selected
  };
  struct SalvoButton {
    std::int32_t salvoId = 0;
    std::string name;
    std::string legend;  // a local salvo file's button legend, empty when none
    bool local = false;
  };
  // Fetches a file of the controller's install tree for a workstation that is no controller;
  // the bytes, or nothing.
  using RemoteFileFetcher = std::function<std::string(const std::string& path)>;

  explicit CSalvoPage(QWidget* parent = nullptr);
  ~CSalvoPage() override;

  void SetAppConfig(ILxAppConfig5Info* config) { m_config = config; }
  void SetLocalDB(ILxLocalDB6Itf* localDb);
  void SetLocalSalvoFolder(const std::string& folder) { m_folder = folder; }
  void SetDevControl(ILxDevControl2Itf* devControl) { m_devControl = devControl; }
  void SetSalvoMgr(ILxSalvoMgr3Itf* salvoMgr);
  void SetRemoteFileFetcher(RemoteFileFetcher fetch) { m_fetch = std::move(fetch); }

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

  // CSalvoRunReceiver
  bool OnSalvoComplete(LxStatus status) override;
  void OnSalvoErrors(const std::vector<SalvoErrorEntry>& errors) override;

  // The local salvo file of a button, or nothing for a system salvo or an unsafe name.
  std::optional<std::string> LocalFileOf(const SalvoButton& button) const;

  SalvoPageState State() const { return m_state; }
  int SelectedIndex() const { return m_selected; }
  const std::map<int, SalvoButton>& Buttons() const { return m_buttons; }
  CLxButtonPanel& Panel() const { return *m_panel; }
  QPushButton* TakeButton() const { return m_take; }
  QPushButton* RecordButton() const { return m_record; }
  QPushButton* PauseButton() const { return m_pause; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* SaveButton() const { return m_save; }
  QPushButton* ClearButton() const { return m_clear; }
  QPushButton* ViewButton() const { return m_view; }
  QLabel* StatusLine() const { return m_statusLine; }
  QLabel* RecordingLine() const { return m_recordingLine; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Initialise();
  void LayOut();
  void LoadSalvoButtons();
  void SetPageState(SalvoPageState state);
  bool SelectedIsUsable() const;
  const SalvoButton* Selected() const;

  void OnRecord();
  void OnPause();
  void OnCancel();
  void OnSave();
  void OnClear();
  void OnTake();
  void OnView();
  // The file whose operations View Salvo shows, or nothing.
  std::optional<std::string> FileToDescribe(const SalvoButton& button) const;
  std::optional<std::string> FetchedCopy(const std::string& path) const;
  void SetStatus(const char* text);

  ComPtr<ILxAppConfig5Info> m_config;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  ComPtr<ILxDevControl2Itf> m_devControl;
  ComPtr<ILxSalvoMgr3Itf> m_salvoMgr;
  ComPtr<CLxSalvoClientSink> m_runSink;
  RemoteFileFetcher m_fetch;
  std::int32_t m_userId = 0;
  std::string m_folder;
  int m_selected = -1;
  SalvoPageState m_state = spsIdle;
  bool m_usable = false;
  bool m_initialised = false;
  std::map<int, SalvoButton> m_buttons;  // by button index, from 0
  int m_buttonCount = 0;

  CLxButtonPanel* m_panel = nullptr;
  std::unique_ptr<CPanelScrollButtons> m_scroll;
  QPushButton* m_take = nullptr;
  QPushButton* m_record = nullptr;
  QPushButton* m_pause = nullptr;
  QPushButton* m_cancel = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_clear = nullptr;
  QPushButton* m_view = nullptr;
  QLabel* m_statusLine = nullptr;
  QLabel* m_recordingLine = nullptr;
};
