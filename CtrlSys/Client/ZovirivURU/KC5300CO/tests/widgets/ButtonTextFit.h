// Whether the operator can read every button: the check the page and control tests run on their
// screenshots' widgets.
#pragma once

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <string>
#include <vector>

namespace kc5300::testing {

// The texts of the shown push buttons under `root` that do not fit inside their button at the
// font they are drawn with, each with its button's width.
inline std::vector<std::string> CutButtonTexts(const QWidget& root) {
  std::vector<std::string> cut;
  for (const QPushButton* button : root.findChildren<QPushButton*>()) {
    if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    QString text = button->text();
    text.remove('&');
    const QFontMetrics metrics(button->font());
    const QSize needed = metrics.size(0, text);
    if (needed.width() > contents.width() || needed.height() > contents.height()) {
      cut.push_back(text.toStdString() + " (" + std::to_string(button->width()) + " px)");
    }
  }
  return cut;
}

}  // namespace kc5300::testing
