// CMultiDest_Page: the "Multi-Dest" page. The operator picks a source with the category and
// device panels and its destinations in the multi-destination tally, whose frame names the
// source, and takes the source to them all.
#pragma once

#include "MultiDestTally.h"
#include "RoutingPage.h"

class CMultiDest_Page : public CRoutingPage {
 public:
  explicit CMultiDest_Page(QWidget* parent = nullptr);

  void OnSourceDeviceChanged() override;
  void OnDestinationDeviceChanged() override;

  QGroupBox* SourceBox() const { return m_sourceBox; }
  CMultiDestTally* MultiDestTally() const { return static_cast<CMultiDestTally*>(m_tally); }

 private:
  void Initialise() override;
  void LayOut();

  QGroupBox* m_sourceBox = nullptr;
  QString m_sourceCaptionPrefix;
};
