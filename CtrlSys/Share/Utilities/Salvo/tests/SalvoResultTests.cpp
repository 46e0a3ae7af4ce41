/*
 * Checks the status worked out from the counts of operations and failures, and the calls a result
 * client receives. RecordingClient notes each callback as text, so comparing one list covers which
 * calls came, in what order and with what values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utilities/Salvo/SalvoResult.h"

namespace {

using lx::salvo::OverallStatus;
using lx::salvo::ReportResult;

// A single operation that fails is a complete failure, not a partial success, as the row {1, 1}
// shows.
TEST(SalvoResult, OverallStatusCountsTheFailedOperations) {
  const struct {
    std::size_t operations, failures;
    LxStatus expected;
  } cases[] = {
      {0, 0, sLxSuccess}, {3, 0, sLxSuccess}, {3, 1, sLxPartialSuccess}, {3, 2, sLxPartialSuccess},
      {3, 3, sLxUnknownCOMError}, {1, 1, sLxUnknownCOMError},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OverallStatus(c.operations, c.failures), c.expected) << c.operations << " " << c.failures;
  }
}

class RecordingClient : public CLxSalvoResultClient {
 public:
  // wantsErrors is the answer given to the completion call, on which ReportResult decides whether
  // to send the list.
  explicit RecordingClient(bool wantsErrors) : m_wantsErrors(wantsErrors) {}
  bool SalvoCompleteCallback(LxStatus status) override {
    calls.push_back("complete " + std::to_string(status));
    return m_wantsErrors;
  }
  void SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) override {
    calls.push_back("errors " + std::to_string(errors.size()));
    received = std::move(errors);
  }

  std::vector<std::string> calls;
  std::vector<SalvoErrorEntry> received;

 private:
  bool m_wantsErrors;
};

// The recorded texts hold numeric status values: 27 for sLxPartialSuccess and 0 for sLxSuccess.
// The last client asks for errors but gets no second call, because the list is empty.
TEST(SalvoResult, CompletionComesFirstAndErrorsOnlyWhenAskedFor) {
  const std::vector<SalvoErrorEntry> errors = {{sLxDstLocked, "first"}, {sLxRouterOffline, "second"}};
  RecordingClient asking(true);
  ReportResult(asking, sLxPartialSuccess, errors);
  EXPECT_EQ(asking.calls, (std::vector<std::string>{"complete 27", "errors 2"}));
  EXPECT_EQ(asking.received, errors);

  RecordingClient notAsking(false);
  ReportResult(notAsking, sLxPartialSuccess, errors);
  EXPECT_EQ(notAsking.calls, std::vector<std::string>{"complete 27"});

  RecordingClient nothingToSend(true);
  ReportResult(nothingToSend, sLxSuccess, {});
  EXPECT_EQ(nothingToSend.calls, std::vector<std::string>{"complete 0"});
}

}  // namespace
