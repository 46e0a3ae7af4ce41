// CRoutingPage: what the two routing pages of the control sheet (Multi-Dest and X-Y) share. The
// page holds no routing logic: the selections live in its control model, which its panel
// controls share. The page wires the controls to the shared objects, switches between the new
// and the classic device panel, sets the model's selection mode with its Source and Destination
// buttons, starts the take, keeps the texts that the model reports (status line, take, device or
// level, source status and preset information) and shows the salvo recorder's state when it
// becomes the open page. Its window content is made the first time it is shown.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <string>

#include "CatPanel.h"
#include "ClassicDevPanel.h"
#include "ControlModelSink.h"
#include "NewDevPanel.h"
#include "SuffixButtonPanel.h"
#include "TallyControl.h"
#include "UserButtonsPanel.h"

class CRoutingPage : public QWidget {
 public:
  ~CRoutingPage() override;

  // The shared objects, from the control sheet; each may come before the page is shown, and null
  // when the sheet closes.
  void SetAppConfig(ILxAppConfig5Info* config);
  void SetControlModel(ILxControlModel6Itf* model);
  void SetLocalDB(ILxLocalDB6Itf* localDb);
  void SetNotifySource(IUnknown* source);
  void SetSalvoMgr(ILxSalvoMgr3Itf* salvoMgr);

  bool IsInitialised() const { return m_initialised; }

  // The model's reactions, called by the model sink once the page is initialised.
  virtual void OnSourceDeviceChanged() = 0;
  virtual void OnDestinationDeviceChanged() = 0;
  virtual void OnSelectionModeChanged();
  virtual void OnCategoryChanged();
  void OnStatusNotification(LxStatus status, const std::string& text, LxControlModelMsgType type);

  // The take, device or level, source status and preset information, each with its heading.
  std::string MoreInfoText() const;

  // The controls, for the sheet and for tests that look at or click them.
  QPushButton* TakeButton() const { return m_take; }
  QPushButton* SourceButton() const { return m_sourceButton; }
  QPushButton* DestinationButton() const { return m_destinationButton; }
  QPushButton* NewClassicButton() const { return m_newClassic; }
  QPushButton* MoreInfoButton() const { return m_moreInfo; }
  QLabel* StatusLine() const { return m_statusLine; }
  QLabel* RecordingLine() const { return m_recordingLine; }
  CCatPanel* CategoryPanel() const { return m_categories; }
  CNewDevPanel* NewDevicePanel() const { return m_newDevices; }
  CClassicDevPanel* ClassicDevicePanel() const { return m_classicDevices; }
  CTallyControl* Tally() const { return m_tally; }
  bool ClassicShown() const { return m_classic; }

 protected:
  // `passOnLater`: setters called after initialisation pass the object on to the controls too.
  // `secondHeading`: the More Info heading of the level message slot.
  CRoutingPage(QWidget* parent, bool passOnLater, const char* secondHeading);

  // The window content: the derived page makes its tally (m_tally) and lays everything out,
  // then hands the controls the objects with the steps below.
  virtual void Initialise() = 0;
  // What the take's outcome starts; the page's texts are written back afterwards.
  virtual void AfterTake(LxStatus) {}
  virtual void BeforeTake() {}

  void showEvent(QShowEvent* event) override;

  // Steps of the initialisation.
  void MakeCommonControls();
  void PassConfiguration();
  void PassControlModel();
  void PassLocalDB();
  void PassNotifySource();
  // The two device panels in one place, and the row of the Take button, the status line, the
  // recording text and More Info.
  QWidget* DevicePanels();
  QLayout* TakeRow();
  // New device panel shown, classic hidden.
  void ShowNewDevicePanel();
  void FinishInitialisation() { m_initialised = true; }

  // The selection buttons follow the model's selection mode.
  void CheckSelectionButtons();
  void ClearStatusLine() { m_statusText.clear(); }
  void ClearTakeInformation() { m_takeInfo.clear(); }
  // Writes the texts back to their labels.
  void ShowTexts();

  ComPtr<ILxAppConfig5Info> m_config;
  ComPtr<ILxControlModel6Itf> m_model;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  ComPtr<ILxSalvoMgr3Itf> m_salvoMgr;
  ComPtr<IUnknown> m_notifySource;

  CCatPanel* m_categories = nullptr;
  CClassicDevPanel* m_classicDevices = nullptr;
  CNewDevPanel* m_newDevices = nullptr;
  CUserButtonsPanel* m_userButtons = nullptr;
  CSuffixButtonPanel* m_suffix = nullptr;
  CTallyControl* m_tally = nullptr;
  QPushButton* m_take = nullptr;
  QPushButton* m_newClassic = nullptr;
  QPushButton* m_moreInfo = nullptr;
  QPushButton* m_sourceButton = nullptr;
  QPushButton* m_destinationButton = nullptr;
  QLabel* m_statusLine = nullptr;
  QLabel* m_recordingLine = nullptr;

  std::string m_statusText, m_takeInfo, m_levelInfo, m_sourceStatusInfo, m_presetInfo;
  QString m_recordingText;

 private:
  void Take();
  void ToggleDevicePanel();
  void SelectDevices(std::int32_t mode);
  void ShowMoreInfo();
  // The slot that a message type fills, or null.
  std::string* SlotOf(LxControlModelMsgType type);

  ComPtr<CControlModelSink> m_sink;
  const bool m_passOnLater;
  const char* const m_secondHeading;
  bool m_classic = false;
  bool m_initialised = false;
};
