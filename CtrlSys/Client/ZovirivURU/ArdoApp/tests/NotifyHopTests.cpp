// The notification client's batches reach the notification manager on the user-interface thread,
// in order, through the bounded hand-over: what it cannot hold is dropped and the resync follows.
#include <gtest/gtest.h>

#include <QTest>
#include <QThread>

#include <thread>

#include "UiThreadNotifyHop.h"

namespace {

class RecordingSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  std::vector<std::int32_t> sources;  // of each batch's first record
  bool onUiThread = true;

  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& data, LxStatus* status) override {
    sources.push_back(data.at(0).lSrcDevID);
    onUiThread = onUiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
};

TEST(UiThreadNotifyHop, DeliversInOrderOnTheUiThreadWithinItsBoundAndThenResyncs) {
  lx::client::UiHandOver handOver("hop", {}, 3);
  int resyncs = 0;
  handOver.SetResync([&] { ++resyncs; });
  auto sink = MakeComObject<RecordingSink>();
  auto hop = MakeComObject<CUiThreadNotifyHop>(nullptr, handOver);
  hop->SetDownstream(sink.Get());
  std::thread client([&] {
    for (std::int32_t source = 1; source <= 5; ++source) {
      LxDevNotifyData record{};
      record.lSrcDevID = source;
      LxStatus status = sLxFailed;
      hop->DevNotifyEvent({record}, &status);
    }
  });
  client.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return resyncs == 1; }, 5000));
  EXPECT_EQ(sink->sources, (std::vector<std::int32_t>{1, 2, 3}));
  EXPECT_TRUE(sink->onUiThread);
  EXPECT_EQ(handOver.Dropped(), 2u);
  hop->SetDownstream(nullptr);
}

}  // namespace
