// For GoogleTest programs of Qt windows: waits, processing the thread's events, until a window
// reaches a state, and says so as a GoogleTest result, so that
//   ASSERT_TRUE(lx::testing::EventuallyEqual([&] { return label.text(); }, QString("ok"), 3000));
// records a failure (with the last value seen) when the state never comes. QtTest's checking
// macros (QTRY_*, QCOMPARE, QVERIFY) cannot be used there: outside a QtTest runner a failed check
// only returns from the function, and the test passes.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTest>

#include <string>

namespace lx::testing {

// QtTest's own time-out for its waiting checks.
inline constexpr int kEventLoopWaitMs = 5000;

inline std::string ShownValue(const QString& text) { return '"' + text.toStdString() + '"'; }

inline std::string ShownValue(const QStringList& texts) {
  std::string shown = "{";
  for (qsizetype i = 0; i < texts.size(); ++i) shown += (i ? ", " : "") + ShownValue(texts[i]);
  return shown + "}";
}

template <class Value>
std::string ShownValue(const Value& value) {
  return ::testing::PrintToString(value);
}

// `holds` is called until it returns true, for at most `timeoutMs`.
template <class Condition>
::testing::AssertionResult EventuallyTrue(Condition holds, int timeoutMs = kEventLoopWaitMs) {
  if (QTest::qWaitFor(holds, timeoutMs)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "still false after " << timeoutMs << " ms";
}

// `read` is called until what it returns equals `expected`, for at most `timeoutMs`.
template <class Read, class Expected>
::testing::AssertionResult EventuallyEqual(Read read, const Expected& expected, int timeoutMs = kEventLoopWaitMs) {
  if (QTest::qWaitFor([&] { return read() == expected; }, timeoutMs)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "after " << timeoutMs << " ms " << ShownValue(read()) << " instead of "
                                       << ShownValue(expected);
}

}  // namespace lx::testing
