// CSuffixButtonPanel: three toggle buttons that set the take flags of the next takes: "Src is
// Master" and "Broadcast" (the multichannel router flags, never both on) and "Chop". A take that
// went out turns them back: chop and broadcast off, source-is-master to the configured default.
#pragma once

#include <QPushButton>

#include "SidePanel.h"

class CSuffixButtonPanel : public CSidePanel {
 public:
  static constexpr int kChopID = 167, kSrcIsMasterID = 168, kBroadcastID = 169;

  explicit CSuffixButtonPanel(QWidget* parent = nullptr);

  QPushButton* ChopButton() const { return m_chopButton; }
  QPushButton* SrcIsMasterButton() const { return m_srcIsMasterButton; }
  QPushButton* BroadcastButton() const { return m_broadcastButton; }
  bool Chop() const { return m_chop; }
  bool SrcIsMaster() const { return m_srcIsMaster; }
  bool Broadcast() const { return m_broadcast; }

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

 private:
  void Create() override;
  int VirtualButtonCount() const override { return 0; }
  void OnStatusNotification(LxStatus status, const std::string& text, LxControlModelMsgType type) override;

  QPushButton* MakeToggle(const char* label, int bottom);
  void ApplyConfiguration();
  void OnChop();
  void OnSrcIsMaster();
  void OnBroadcast();
  void SetTakeFlag(std::int32_t flag);

  bool m_chop = false;
  bool m_srcIsMaster = false;
  bool m_broadcast = false;
  QPushButton* m_chopButton = nullptr;
  QPushButton* m_srcIsMasterButton = nullptr;
  QPushButton* m_broadcastButton = nullptr;
};
