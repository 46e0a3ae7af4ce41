// The operator's message boxes, read and answered by a test.
#pragma once

#include <QWidget>

#include <deque>
#include <string>
#include <vector>

#include "OperatorDialogs.h"

namespace ardo::testing {

// The operator's boxes recorded instead of shown, for the lifetime of the object; questions are
// answered from `answers`.
class RecordedDialogs {
 public:
  RecordedDialogs()
      : m_previous(lx::ardo::SetOperatorDialogs(
            {[this](QWidget*, const std::string& caption, const std::string& text, lx::ardo::BoxIcon) {
               boxes.push_back(caption + ": " + text);
             },
             [this](QWidget*, const std::string& caption, const std::string& text) {
               questions.push_back(caption + ": " + text);
               const bool yes = !answers.empty() && answers.front();
               if (!answers.empty()) answers.pop_front();
               return yes;
             }})) {}
  ~RecordedDialogs() { lx::ardo::SetOperatorDialogs(m_previous); }
  RecordedDialogs(const RecordedDialogs&) = delete;
  RecordedDialogs& operator=(const RecordedDialogs&) = delete;

  std::vector<std::string> boxes;      // "caption: text" of each box with an OK button
  std::vector<std::string> questions;  // and of each Yes/No question
  std::deque<bool> answers;            // Yes or No for the next questions; No when none is left

 private:
  lx::ardo::OperatorDialogs m_previous;
};

}  // namespace ardo::testing
