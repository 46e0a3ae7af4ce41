// What the salvo tests share: the demo site with its local database object, salvo files in the
// site's salvo folder, and an in-process device control whose answers a test sets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LxDistributorCODoubles.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Utilities/Salvo/SalvoKeywords.h"
#include "Utilities/Salvo/SalvoPath.h"
#include "Utilities/Salvo/SalvoResult.h"

namespace lx::salvo::testing {

// Demo site: sources 1..32 ("SRC01".."SRC32"), destinations 33..64 ("DST01".."DST32") on levels
// 1 "VIDEO", 2 "AUD1", 3 "AUD2"; users 1 "ADMIN" and 2 "OPERATOR".
inline constexpr std::int32_t kVideo = 1, kAudio1 = 2, kAudio2 = 3;
inline constexpr std::int32_t kAdmin = 1, kOperator = 2;

// The header lines, then `lines`.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const HeaderLine& header : kHeaderLines) text += std::string(header.keyword) + "\t" + std::string(header.value) + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The demo site on SQLite, built once per test program, and a fresh local database object.
class SalvoSite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string skip;
    s_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  }
  static void TearDownTestSuite() { s_site.reset(); }
  void SetUp() override {
    ASSERT_TRUE(s_site);
    m_localDb = MakeComObject<CLxLocalDB>();
    ASSERT_EQ(m_localDb->InitializeDB(), S_OK);
  }

  // Writes `text` to the salvo folder as `name`; the full path.
  static std::string WriteSalvo(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(SystemSalvoFolder());
    const std::string path = SystemSalvoFolder() + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

  static inline std::unique_ptr<lx::demo::testing::TestSite> s_site;
  ComPtr<CLxLocalDB> m_localDb;
};

// Hears a salvo's report in process; wants the errors unless told otherwise.
struct RecordingClient : CLxSalvoResultClient {
  bool wantErrors = true;
  std::vector<LxStatus> completions;
  std::vector<std::vector<SalvoErrorEntry>> errorLists;
  bool SalvoCompleteCallback(LxStatus status) override {
    completions.push_back(status);
    return wantErrors;
  }
  void SalvoErrorDataCallback(std::vector<SalvoErrorEntry> errors) override { errorLists.push_back(std::move(errors)); }
};

// Device control whose answers the test sets; it journals every call. It takes many destinations
// in one call only when the test lets it offer that.
class FakeDevControl : public ComObject<::lx::testing::ILxDevControl2ItfNotImpl, ILxDevMultiTakeItf> {
 public:
  using Item = std::pair<std::int32_t, std::int32_t>;  // device, level
  using LprItem = std::tuple<std::int32_t, std::int32_t, LxDevDirection>;

  HRESULT failAll = S_OK;                       // every call answers this when it is a failure
  std::map<Item, LxStatus> takeStatus;          // (destination, level): the take's own status
  std::map<LprItem, LxStatus> lprStatus;        // the entry's own status
  std::map<LprItem, LxLPR> lprState;            // the current lock/protect state (else released)
  std::map<Item, LxStatus> dstStatus;           // (destination, level): its crosspoint status
  std::map<Item, LxDevDstXPTInfo> previous;     // (destination, level): the previous source
  std::set<std::int32_t> unanswered;            // destinations whose takes get no status at all
  bool offersMultiTake = false;
  std::vector<std::string> journal;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid == ILxDevMultiTakeItf::kIid && !offersMultiTake) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return ComObject::QueryInterface(riid, ppv);
  }

  HRESULT TakeByMode(std::int32_t user, std::int32_t dst, LxBoolean tielines, const std::vector<LxDevTakeData2>& takes,
                     std::vector<LxStatus>* statuses, LxStatus* status) override {
    std::string line = "take user " + std::to_string(user) + " dst " + std::to_string(dst) + " tielines " +
                       std::to_string(tielines);
    if (unanswered.count(dst) != 0) {
      journal.push_back(line + " unanswered");
      *status = sLxSuccess;
      return S_OK;
    }
    statuses->clear();
    for (const LxDevTakeData2& t : takes) line += " " + Take(dst, t, statuses);
    journal.push_back(line);
    *status = sLxSuccess;  // as the distributor answers: the failures are the takes' own
    return failAll;
  }
  // "takes user 2 tielines 1 | 33 1<-5.1 2<-7.2 | 34 1<-6.1": the takes of each destination.
  HRESULT TakeByModeForDsts(std::int32_t user, LxBoolean tielines, const std::vector<LxDstDevTakeData2>& takes,
                            std::vector<LxStatus>* statuses, LxStatus* status) override {
    std::string line = "takes user " + std::to_string(user) + " tielines " + std::to_string(tielines);
    statuses->clear();
    for (std::size_t i = 0; i < takes.size(); ++i) {
      const std::int32_t dst = takes[i].lDstDevID;
      if (i == 0 || takes[i - 1].lDstDevID != dst) line += " | " + std::to_string(dst);
      line += " " + Take(dst, takes[i].oTakeData, statuses);
    }
    journal.push_back(line);
    *status = sLxSuccess;
    return failAll;
  }
  HRESULT SetLockProtect(std::int32_t user, const std::vector<LxLPRSetData>& entries, std::vector<LxStatus>* statuses,
                         LxStatus* status) override {
    std::string line = "lpr user " + std::to_string(user);
    statuses->clear();
    for (const LxLPRSetData& e : entries) {
      line += " " + std::to_string(e.lDevID) + "." + std::to_string(e.lVLID) + (e.eDirection == ddLxSource ? "s" : "d") +
              "=" + std::to_string(e.eOperation);
      statuses->push_back(Find(lprStatus, LprItem{e.lDevID, e.lVLID, e.eDirection}, sLxSuccess));
    }
    journal.push_back(line);
    *status = sLxSuccess;
    return failAll;
  }
  HRESULT GetLockProtectInfo(const std::vector<LxLockProtectRequest>& requests, std::vector<LxLPRInfo>* info,
                             LxStatus* status) override {
    info->clear();
    for (const LxLockProtectRequest& r : requests) {
      info->push_back({Find(lprState, LprItem{r.lDevID, r.lVLID, r.eDirection}, LxLPR{lprLxRelease, 0}), sLxSuccess});
    }
    *status = sLxSuccess;
    return failAll;
  }
  HRESULT GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTAndLPRInfo>* info,
                              LxStatus* status) override {
    info->clear();
    for (const LxDevIDAndVLID& d : dsts) {
      LxDevDstXPTAndLPRInfo answer{};
      answer.oDstLPR = Find(lprState, LprItem{d.lDevID, d.lVLID, ddLxDestination}, LxLPR{lprLxRelease, 0});
      answer.eDstStatus = Find(dstStatus, Item{d.lDevID, d.lVLID}, sLxSuccess);
      info->push_back(answer);
    }
    *status = sLxSuccess;
    return failAll;
  }
  HRESULT GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& dsts, std::vector<LxDevDstXPTInfo>* info,
                             LxStatus* status) override {
    info->clear();
    for (const LxDevIDAndVLID& d : dsts) info->push_back(Find(previous, Item{d.lDevID, d.lVLID}, LxDevDstXPTInfo{}));
    *status = sLxSuccess;
    return failAll;
  }

 private:
  // "1<-5.1" (with "m1" for a master take), its status added to `statuses`.
  std::string Take(std::int32_t dst, const LxDevTakeData2& t, std::vector<LxStatus>* statuses) const {
    std::string text = std::to_string(t.lDstVLID) + "<-" + std::to_string(t.lSrcDevID) + "." + std::to_string(t.lSrcVLID);
    if (t.oTakeFlags.cMCRouterFlag != 0) text += "m" + std::to_string(t.oTakeFlags.cMCRouterFlag);
    statuses->push_back(Find(takeStatus, Item{dst, t.lDstVLID}, sLxSuccess));
    return text;
  }
  template <class Map, class Value>
  static Value Find(const Map& map, const typename Map::key_type& key, Value fallback) {
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
  }
};

}  // namespace lx::salvo::testing
