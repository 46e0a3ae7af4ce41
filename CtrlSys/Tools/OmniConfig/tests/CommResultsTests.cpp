// The operator's texts for link statuses and take statuses, and when they are shown.
#include <gtest/gtest.h>

#include "OmniConfig/Core/CommResults.h"
#include "OmniConfig/tests/RecordingSink.h"

namespace {

using namespace lx::omniconfig;

// Status 0 is the one row that returns true, and the show flag has no say in the result: status 7
// returns false both with and without a box. The flag decides just whether the text reaches the
// sink. Status 4 is the exception among failures, as it stays silent even with the flag set.
TEST(SerialReport, TextsAndWhenTheyAreShown) {
  struct Case {
    int status;
    bool show;
    bool result;
    const char* shown;  // nullptr: nothing shown
  } cases[] = {
      {0, true, true, nullptr},
      {4, true, false, nullptr},  // no reply within the time-out shows no box
      {7, false, false, nullptr},
      {7, true, false, "Received message had invalid data in response."},
      {18, true, false, "Error Message Received: \"Busy\""},
      {1, true, false, "unknown Comm error"},
      {6, true, false, "unknown Comm error"},
      {21, true, false, "unknown Comm error"},
  };
  for (const Case& c : cases) {
    RecordingSink sink;
    EXPECT_EQ(ReportCommResult(sink, c.status, c.show), c.result) << c.status;
    if (c.shown) {
      ASSERT_EQ(sink.messages.size(), 1u) << c.status;
      EXPECT_EQ(sink.messages[0].text, c.shown);
      EXPECT_EQ(sink.messages[0].caption, "OmniConfig");
    } else {
      EXPECT_TRUE(sink.messages.empty()) << c.status;
    }
  }
}

// A failing status returns false whether or not the box is wanted. The silent call comes first, so
// the single message counted at the end can only stem from the second call.
TEST(LxepReport, SuccessShowsNothingAndAFailureItsText) {
  RecordingSink sink;
  CEnetConnLxepStatus ok;
  ok.m_status = 0;
  EXPECT_TRUE(ReportLxepResult(sink, ok, true));
  EXPECT_TRUE(sink.messages.empty());
  CEnetConnLxepStatus timeout;
  timeout.m_status = lx::lxep::kStatusResponseTimeout;
  EXPECT_FALSE(ReportLxepResult(sink, timeout, false));
  EXPECT_TRUE(sink.messages.empty());
  EXPECT_FALSE(ReportLxepResult(sink, timeout, true));
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].text, "Response Timeout");
}

TEST(InternalError, NamesTheOperationUnderTheProductName) {
  RecordingSink sink;
  ReportInternalError(sink, "OmniConfig Tool", "Doc::Op -- empty file name");
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0].caption, "OmniConfig Tool");
  EXPECT_EQ(sink.messages[0].text, "Internal SW ERROR\n\nDoc::Op -- empty file name");
}

// The codes with names are not contiguous. 26 and 40 still have one, while 27, 29 and 41 right
// beside them fall back to the unknown text, as does the largest 32-bit value; 128 has a name of
// its own far above the rest.
TEST(TakeStatusNames, NamedGapsAndUnknown) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "Success"},        {12, "Dst Locked"},     {26, "Chop"},
      {27, "Unknown Status"}, {29, "Unknown Status"}, {40, "Output follow"},
      {41, "Unknown Status"}, {128, "Failure"},       {0xFFFFFFFFu, "Unknown Status"}};
  for (const auto& [code, name] : cases) EXPECT_EQ(TakeStatusName(code), name) << code;
}

}  // namespace
