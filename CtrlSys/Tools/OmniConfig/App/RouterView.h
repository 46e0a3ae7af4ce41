// The base of the views of the one document: each view shows what the document holds and is
// told when that changed (a card read, another link or address), to show it again.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

class RouterView : public QWidget {
 public:
  // Why the views are refreshed.
  enum RefreshReason { kCardRead = 0, kLinkChanged = 1, kOptionsChanged = 2 };

  RouterConfigDoc& Document() { return m_doc; }
  // The document changed; a view that shows something of it shows it again. Nothing by
  // default.
  virtual void Refresh(RefreshReason reason) { (void)reason; }

 protected:
  explicit RouterView(RouterConfigDoc& doc, QWidget* parent = nullptr)
      : QWidget(parent), m_doc(doc) {}
  // Shows or hides the view's frame as the card allows. A frame shown again comes behind the
  // view the operator works in: a refresh leaves that one active and in front.
  void ShowFrame(bool shown) {
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (!frame || frame->isHidden() != shown) return;
    QMdiArea* area = frame->mdiArea();
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    frame->setVisible(shown);
    if (shown && active && active != frame) area->setActiveSubWindow(active);
  }

  RouterConfigDoc& m_doc;
};

}  // namespace lx::omniconfig
