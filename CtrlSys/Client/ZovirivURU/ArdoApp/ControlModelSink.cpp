/*
 * Translates a control model's event codes into calls on the routing page set here. Both entry
 * points reach the page through ReadyPage, so what arrives while no page is set or the page is not
 * yet initialised is dropped, not kept for later. The model gets S_OK in either case.
 */
#include "ControlModelSink.h"

#include "RoutingPage.h"

HRESULT CControlModelSink::CMCModelChanged(LxControlModelEventEnum changeID) {
  switch (changeID) {
    case cmcLxSrcDeviceChangedEvent: NotifySourceChanged(); break;
    case cmcLxDstDeviceChangedEvent: NotifyDestinationChanged(); break;
    case cmcLxSelectionModeChangedEvent: NotifySelectionModeChanged(); break;
    case cmcLxCategoryChangedEvent: NotifyCategoryChanged(); break;
    // Both codes share one full refresh of the devices and the category; the selection mode is not
    // touched.
    case cmcLxDatabaseChanged:
    case cmcLxMnemonicsChanged:
      NotifySourceChanged();
      NotifyCategoryChanged();
      NotifyDestinationChanged();
      break;
    default: break;
  }
  return S_OK;
}

HRESULT CControlModelSink::CMCStatusNotification(LxStatus eStatus, const std::string& tbsDescription,
                                                 LxControlModelMsgType eMsgType) {
  if (CRoutingPage* page = ReadyPage()) page->OnStatusNotification(eStatus, tbsDescription, eMsgType);
  return S_OK;
}

// Asked again for every reaction, so one database change tests the page three times. The pointer
// is tested first because IsInitialised is called through it.
CRoutingPage* CControlModelSink::ReadyPage() const {
  return m_page != nullptr && m_page->IsInitialised() ? m_page : nullptr;
}

void CControlModelSink::NotifySourceChanged() {
  if (CRoutingPage* page = ReadyPage()) page->OnSourceDeviceChanged();
}

void CControlModelSink::NotifyDestinationChanged() {
  if (CRoutingPage* page = ReadyPage()) page->OnDestinationDeviceChanged();
}

void CControlModelSink::NotifySelectionModeChanged() {
  if (CRoutingPage* page = ReadyPage()) page->OnSelectionModeChanged();
}

void CControlModelSink::NotifyCategoryChanged() {
  if (CRoutingPage* page = ReadyPage()) page->OnCategoryChanged();
}
