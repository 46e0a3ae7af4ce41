// For the window tests of the tools: the texts a view shows cut or covered at the size it
// has. A label, button, group box title or combo box is cut when it is narrower than its text
// needs; an item view's column when it is narrower than the widest text in it; two visible
// widgets of one parent overlap when their frames meet. Each finding names the widget by its
// text, so a failing test says what the user cannot read.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>

#include <string>
#include <vector>

namespace lx::testing {

namespace cut_texts_detail {

inline bool Shown(const QWidget* widget, const QWidget* root) {
  return widget->isVisibleTo(const_cast<QWidget*>(root)) && widget->width() > 0;
}

inline std::string Name(const QWidget* widget, const QString& text) {
  return std::string(widget->metaObject()->className()) + " \"" + text.toStdString() + "\"";
}

// The text a widget shows, or its object name.
inline QString Describe(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  return widget->objectName();
}

inline int TextWidth(const QWidget* widget, const QString& text) {
  return widget->fontMetrics().horizontalAdvance(text);
}

inline void CheckColumns(const QAbstractItemView* view, std::vector<std::string>& found) {
  const QAbstractItemModel* model = view->model();
  const auto* table = qobject_cast<const QTableView*>(view);
  const auto* tree = qobject_cast<const QTreeView*>(view);
  if (!model) return;
  if (const auto* list = qobject_cast<const QListView*>(view)) {
    // A row's columns are its tab stops: the widest row must fit the list.
    const int widest = list->sizeHintForColumn(0);
    if (widest > list->viewport()->width()) {
      found.push_back(Name(view, view->objectName()) + " rows cut (" + std::to_string(widest) +
                      " of " + std::to_string(list->viewport()->width()) + " pixels shown)");
    }
    return;
  }
  if (!table && !tree) return;
  const QHeaderView* header = table ? table->horizontalHeader() : tree->header();
  // The room a cell gives its text: the column less the style's margins on either side.
  const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
  for (int column = 0; column < model->columnCount(); ++column) {
    if (header->isSectionHidden(column)) continue;
    const int room = header->sectionSize(column) - margins;
    const QString heading = model->headerData(column, Qt::Horizontal).toString();
    if (!header->isHidden() && TextWidth(header, heading) + margins > header->sectionSize(column)) {
      found.push_back(Name(view, heading) + " heading cut");
    }
    for (int row = 0; row < model->rowCount(); ++row) {
      const QString text = model->index(row, column).data().toString();
      if (TextWidth(view, text) > room) {
        found.push_back(Name(view, text) + " cut in column " + heading.toStdString());
        break;
      }
    }
  }
}

}  // namespace cut_texts_detail

inline std::vector<std::string> CutTexts(const QWidget& root) {
  using namespace cut_texts_detail;
  std::vector<std::string> found;
  const QList<QWidget*> widgets = root.findChildren<QWidget*>();
  for (const QWidget* widget : widgets) {
    if (!Shown(widget, &root)) continue;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      if (!label->text().isEmpty() && !label->wordWrap() && label->sizeHint().width() > label->width()) {
        found.push_back(Name(label, label->text()) + " cut");
      }
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      if (!button->text().isEmpty() && button->sizeHint().width() > button->width()) {
        found.push_back(Name(button, button->text()) + " cut");
      }
    } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
      // The room for the text is the box less its arrow: what the box's own size hint adds.
      const int arrow = combo->sizeHint().width() - [&] {
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, TextWidth(combo, combo->itemText(i)));
        return widest;
      }();
      for (int i = 0; i < combo->count(); ++i) {
        if (TextWidth(combo, combo->itemText(i)) + arrow > combo->width()) {
          found.push_back(Name(combo, combo->itemText(i)) + " cut");
          break;
        }
      }
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
      // An edit inside another control (a combo box's) is that control's.
      if (qobject_cast<const QComboBox*>(edit->parentWidget())) continue;
      const QMargins margins = edit->textMargins() + edit->contentsMargins();
      // Less the frame and the edit's own margin of 2 pixels on either side.
      const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
      const int room = edit->width() - margins.left() - margins.right() - 2 * (frame + 2);
      if (TextWidth(edit, edit->displayText()) > room) {
        found.push_back(Name(edit, edit->displayText()) + " cut");
      }
    } else if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
      if (group->minimumSizeHint().width() > group->width()) {
        found.push_back(Name(group, group->title()) + " cut");
      }
    } else if (const auto* view = qobject_cast<const QAbstractItemView*>(widget)) {
      CheckColumns(view, found);
    }
  }
  // Widgets of one parent that cover each other (their own children are checked as theirs).
  // A tab bar's scroll arrows are the style's own, which lays them a pixel over each other.
  for (const QWidget* parent : widgets + QList<QWidget*>{const_cast<QWidget*>(&root)}) {
    if (!Shown(parent, &root) && parent != &root) continue;
    if (qobject_cast<const QTabBar*>(parent)) continue;
    std::vector<const QWidget*> shown;
    for (const QObject* child : parent->children()) {
      const auto* w = qobject_cast<const QWidget*>(child);
      if (w && !w->isWindow() && Shown(w, &root)) shown.push_back(w);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        if (shown[i]->geometry().intersects(shown[j]->geometry())) {
          found.push_back(Name(shown[i], Describe(shown[i])) + " and " +
                          Name(shown[j], Describe(shown[j])) + " overlap");
        }
      }
    }
  }
  return found;
}

}  // namespace lx::testing
