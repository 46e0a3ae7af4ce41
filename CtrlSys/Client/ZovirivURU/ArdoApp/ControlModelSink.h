// CControlModelSink: the listener through which a control model reports to its routing page. It
// turns the model's events into the page's reactions (a database or mnemonic change refreshes
// source, category and destination, in that order) and passes status texts on unchanged. It
// holds no reference on the page: the page takes it out of the model before it goes.
#pragma once

#include "Interfaces/KC5300CO.h"
#include "Platform/Com/Unknown.h"

class CRoutingPage;

class CControlModelSink : public ComObject<ILxControlModelCallbacks3Itf> {
 public:
  void SetPage(CRoutingPage* page) { m_page = page; }

  // ILxControlModelCallbacks3Itf
  HRESULT CMCModelChanged(LxControlModelEventEnum changeID) override;
  HRESULT CMCStatusNotification(LxStatus eStatus, const std::string& tbsDescription,
                                LxControlModelMsgType eMsgType) override;

 private:
  void NotifySourceChanged();
  void NotifyDestinationChanged();
  void NotifySelectionModeChanged();
  void NotifyCategoryChanged();
  // The page, when it is set and its window is initialised.
  CRoutingPage* ReadyPage() const;

  CRoutingPage* m_page = nullptr;
};
