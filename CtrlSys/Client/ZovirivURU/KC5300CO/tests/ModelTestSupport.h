// What the control library's tests share: the demo site's local database object (sources 1 to
// 32 with VIDEO 1, AUD1 2 and AUD2 3; destinations 33 to 64, of which 61 to 64 carry video only;
// free source BLACK 32), a router control object that answers as a test scripts it, and a
// listener that records what the model tells it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/KC5300CO.h"
#include "Interfaces/LxDistributorCODoubles.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Platform/Com/Unknown.h"

namespace kc5300::testing {

inline constexpr std::int32_t kVideo = 1, kAudio1 = 2, kAudio2 = 3;
inline constexpr std::int32_t kDst01 = 33, kDst02 = 34, kVideoOnlyDst = 61, kBlack = 32;

// The demo site for the whole test program, and a loaded local database object on it.
inline ComPtr<CLxLocalDB> DemoLocalDB() {
  static const std::unique_ptr<lx::demo::testing::TestSite> site = [] {
    std::string skip;
    return lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  }();
  ComPtr<CLxLocalDB> db = MakeComObject<CLxLocalDB>();
  EXPECT_EQ(db->InitializeDB(), S_OK);
  return db;
}

// Every call is recorded; the answers are the scripted ones (success by default).
class FakeRouterControl : public ComObject<lx::testing::ILxDevControl2ItfNotImpl> {
 public:
  struct Take {
    std::int32_t user = 0;
    std::int32_t destination = 0;
    std::vector<LxDevTakeData2> takes;
  };
  std::vector<Take> takes;
  std::vector<std::vector<LxLPRSetData>> lockProtects;
  std::vector<std::vector<LxDevIDAndVLID>> previousRequests;

  // Per-take statuses for the next TakeByMode calls, in order; without one every take succeeds.
  std::vector<std::vector<LxStatus>> takeAnswers;
  HRESULT takeResult = S_OK;
  std::vector<LxStatus> lprAnswer;
  LxStatus lprOverall = sLxSuccess;
  std::vector<LxDevDstXPTInfo> previousAnswer;
  LxStatus previousOverall = sLxSuccess;

  HRESULT TakeByMode(std::int32_t user, std::int32_t destination, LxBoolean, const std::vector<LxDevTakeData2>& data,
                     std::vector<LxStatus>* statuses, LxStatus* overall) override {
    takes.push_back({user, destination, data});
    if (FAILED(takeResult)) return takeResult;
    *statuses = std::vector<LxStatus>(data.size(), sLxSuccess);
    if (!takeAnswers.empty()) {
      *statuses = takeAnswers.front();
      takeAnswers.erase(takeAnswers.begin());
    }
    *overall = sLxSuccess;
    for (LxStatus s : *statuses) {
      if (s != sLxSuccess && s != sLxTLSuccess && s != sLxTLFanInBreakaway) *overall = sLxPartialSuccess;
    }
    return S_OK;
  }
  HRESULT SetLockProtect(std::int32_t, const std::vector<LxLPRSetData>& data, std::vector<LxStatus>* statuses,
                         LxStatus* overall) override {
    lockProtects.push_back(data);
    *statuses = lprAnswer.empty() ? std::vector<LxStatus>(data.size(), sLxSuccess) : lprAnswer;
    *overall = lprOverall;
    return S_OK;
  }
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& requests, std::vector<LxLPRInfo>* info,
                             LxStatus* overall) override {
    *info = std::vector<LxLPRInfo>(requests.size());
    *overall = sLxSuccess;
    return S_OK;
  }
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& requests, std::vector<LxDevDstXPTInfo>* info,
                             LxStatus* overall) override {
    previousRequests.push_back(requests);
    *info = previousAnswer;
    *overall = previousOverall;
    return S_OK;
  }
};

struct StatusMessage {
  LxStatus status;
  std::string text;
  LxControlModelMsgType type;
  bool operator==(const StatusMessage&) const = default;
};

inline void PrintTo(const StatusMessage& m, std::ostream* os) {
  *os << "{" << m.status << ", \"" << m.text << "\", " << m.type << "}";
}

class RecordingListener : public ComObject<ILxControlModelCallbacks3Itf> {
 public:
  std::vector<LxControlModelEventEnum> events;
  std::vector<StatusMessage> messages;

  HRESULT CMCModelChanged(LxControlModelEventEnum change) override {
    events.push_back(change);
    return S_OK;
  }
  HRESULT CMCStatusNotification(LxStatus status, const std::string& text, LxControlModelMsgType type) override {
    messages.push_back({status, text, type});
    return S_OK;
  }
  void Clear() {
    events.clear();
    messages.clear();
  }
};

}  // namespace kc5300::testing
