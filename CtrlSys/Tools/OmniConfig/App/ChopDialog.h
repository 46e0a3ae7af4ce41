// "Execute Chop Take": the two inputs, the output and the interval (in frames) of a chop, and
// on mono routers whether it is a mono chop, with the channel of each. The entries are
// checked against the caller's limits when the operator confirms (a fault is shown and the
// dialog stays open); the caller's chop and choice change only then.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>

#include "OmniConfig/Core/CommResults.h"
#include "OmniConfig/Core/ConnectionTakes.h"

namespace lx::omniconfig {

class ChopDialog : public QDialog {
 public:
  enum Field { kInput1, kInput2, kOutput, kInterval, kFields };
  enum Channel { kInput1Channel, kInput2Channel, kOutputChannel, kChannels };

  // `mono`: the caller's choice, mono chop or stereo; a router that is not `monoCapable`
  // chops stereo.
  ChopDialog(ChopRecord& chop, bool& mono, const RangeLimits& limits, bool monoCapable,
             IMessageSink& messages, QWidget* parent = nullptr);

  QLineEdit& Edit(Field field) { return *m_edits[field]; }
  QComboBox& ChannelCombo(Channel channel) { return *m_channels[channel]; }
  QRadioButton& MonoButton() { return *m_mono; }
  QRadioButton& StereoButton() { return *m_stereo; }
  QPushButton& ExecuteButton() { return *m_execute; }

 private:
  void ShowChannels();
  void Confirm();

  ChopRecord& m_chop;
  bool& m_monoChoice;
  RangeLimits m_limits;
  IMessageSink& m_messages;
  std::array<QLineEdit*, kFields> m_edits{};
  std::array<QComboBox*, kChannels> m_channels{};
  QRadioButton* m_stereo;
  QRadioButton* m_mono;
  QPushButton* m_execute;
};

}  // namespace lx::omniconfig
