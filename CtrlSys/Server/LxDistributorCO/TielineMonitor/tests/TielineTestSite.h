// In-process stand-ins for the monitor's unit tests: a configuration given as tables, a router
// that keeps crosspoints and reports them when the test says so, and a log that keeps its lines.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Interfaces/LxRouting.h"
#include "Platform/Com/Unknown.h"
#include "TielineEnvironment.h"
#include "TielineMonitor.h"

namespace lx::tieline::test {

// A table as a test writes it: rows of any width, the reader taking those of its query's.
using IntTable = std::vector<std::vector<std::int32_t>>;

// The configuration: rows per table, looked up by what each loader's query reads.
class FakeConfig final : public CTielineConfigSource {
 public:
  IdNameList tielines, groups;
  IntTable levels, upstream, downstream, paths, details, srcDevices, freeSources, bindings, embedded;
  std::map<std::string, std::string> params;

  LxStatus ReadIntTable(const std::string& sql, std::size_t columns, IntRows* rows) override {
    rows->Reset(columns);
    const IntTable* table = IntTableFor(sql, columns);
    if (table == nullptr) return sLxSuccess;
    rows->Reserve(table->size());
    for (const auto& row : *table) rows->Add(row);  // a row of another width is left out
    return sLxSuccess;
  }
  LxStatus ReadIdNameList(const std::string& sql, IdNameList* rows) override {
    if (sql.find("Tieline2_Name") != std::string::npos) *rows = tielines;
    if (sql.find("Tieline2Group_Name") != std::string::npos) *rows = groups;
    return sLxSuccess;
  }
  std::string SysParam(const std::string& name) override {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  }
  // Source rows are (device, virtual level, input, level).
  std::int32_t DeviceForPort(std::int32_t level, std::int32_t input) override {
    for (const auto& row : srcDevices) {
      if (row[3] == level && row[2] == input) return row[0];
    }
    return 0;
  }
  std::vector<std::int32_t> SourceLevels(std::int32_t device) override {
    std::vector<std::int32_t> levels;
    for (const auto& row : srcDevices) {
      if (row[0] == device) levels.push_back(row[1]);
    }
    return levels;
  }
  bool SourcePort(std::int32_t device, std::int32_t vl, std::int32_t* level, std::int32_t* input) override {
    for (const auto& row : srcDevices) {
      if (row[0] == device && row[1] == vl) {
        *level = row[3];
        *input = row[2];
        return true;
      }
    }
    return false;
  }

 private:
  // The column count narrows the search to the tables of that width: every start reads the same
  // long texts. The four-column queries differ in their last words, the direction they ask for.
  const IntTable* IntTableFor(const std::string& sql, std::size_t columns) const {
    auto has = [&](const char* text) { return sql.find(text) != std::string::npos; };
    auto ends = [&](std::string_view text) { return std::string_view(sql).ends_with(text); };
    switch (columns) {
      case 2:
        return has("Tieline2Embedded") ? &embedded : nullptr;
      case 3:
        return has("Tieline2GroupBinding") ? &bindings : nullptr;
      case 4:
        if (ends("_Direction = 2")) return &upstream;
        if (ends("_Direction = 1")) return &downstream;
        if (ends("PhysLevelPortDir = 1")) return &srcDevices;
        return has("FreeSource") ? &freeSources : nullptr;
      case 5:
        return has("NumVirtualXPTs") ? &levels : nullptr;
      case 7:
        return has("from Tieline2Path") ? &paths : nullptr;
      case 8:
        return has("Tieline2PathDetail") ? &details : nullptr;
      default:
        return nullptr;
    }
  }
};

// A router on every level: crosspoints by (level, output); takes and queries answered at once,
// notifications queued until Deliver().
class FakeRouter final : public ComObject<ILxRtrPortNotifySource4Itf, ILxRtrControl4Itf> {
 public:
  std::atomic<bool> makeCrosspoints{true};  // false: takes are received and come to nothing
  // Not a success: takes are received and answered with this status alone, their list untouched.
  std::atomic<LxStatus> refusal{sLxSuccess};
  // A level whose router is offline: the queries of its inputs answer sLxRouterOffline, no list.
  std::atomic<std::int32_t> offlineLevel{0};

  std::size_t TakeCount() {
    std::lock_guard guard(m_lock);
    return m_takes.size();
  }
  // Every take received, in order.
  std::vector<LxRtrTakeData2> Takes() {
    std::lock_guard guard(m_lock);
    return m_takes;
  }

  void Route(std::int32_t level, std::int32_t input, std::int32_t output, LxStatus status = sLxSuccess) {
    std::lock_guard guard(m_lock);
    RouteLocked(level, input, output, status);
  }
  // Hands the queued reports to every registered sink.
  void Deliver() { DeliverOnly([](const LxRtrNotifyData3&) { return true; }); }
  // Hands only the queued reports of one output's crosspoint; the others stay queued.
  void DeliverOutput(std::int32_t level, std::int32_t output) {
    DeliverOnly([&](const LxRtrNotifyData3& e) {
      return e.eCriteria == rncLxOutputXPT && e.lPhysLvlID == level && e.lOutput == output;
    });
  }
  template <class Pick>
  void DeliverOnly(Pick pick) {
    std::vector<LxRtrNotifyData3> events;
    std::vector<ComPtr<ILxRtrPortNotifySink4Itf>> sinks;
    {
      std::lock_guard guard(m_lock);
      const auto kept = std::stable_partition(m_events.begin(), m_events.end(), [&](const auto& e) { return !pick(e); });
      events.assign(kept, m_events.end());
      m_events.erase(kept, m_events.end());
      for (const auto& [raw, entry] : m_sinks) sinks.push_back(entry.first);
    }
    for (const auto& sink : sinks) {
      LxStatus status = sLxSuccess;
      sink->RtrPortNotifyEvent(events, &status);
    }
  }
  std::int32_t InputOf(std::int32_t level, std::int32_t output) {
    std::lock_guard guard(m_lock);
    auto it = m_xpts.find({level, output});
    return it == m_xpts.end() ? 0 : it->second;
  }
  // A router server started anew knows no registration.
  void ForgetRegistrations() {
    std::lock_guard guard(m_lock);
    m_sinks.clear();
  }
  std::size_t Registrations() {
    std::lock_guard guard(m_lock);
    std::size_t n = 0;
    for (const auto& [raw, entry] : m_sinks) n += entry.second.size();
    return n;
  }

  HRESULT RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* sink, const std::vector<LxRtrNotifyRequest2>& requests,
                                LxStatus* status) override {
    std::lock_guard guard(m_lock);
    auto& entry = m_sinks[sink];
    entry.first = sink;
    entry.second.insert(entry.second.end(), requests.begin(), requests.end());
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf*, const std::vector<LxRtrNotifyRequest2>&,
                                  LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* sink, LxStatus* status) override {
    std::lock_guard guard(m_lock);
    m_sinks.erase(sink);
    *status = sLxSuccess;
    return S_OK;
  }
  // Takes onto this output answer `status` as their own, the others of the call are made. A
  // router server that answers takes once queued (`reported`) answers them success instead and
  // reports the refusal afterwards: the output's crosspoint unchanged, with `status` as its status.
  void RefuseOutput(Port output, LxStatus status, bool reported = false) {
    std::lock_guard guard(m_lock);
    m_refusedOutput = output;
    m_outputRefusal = status;
    m_refusalReported = reported;
  }
  HRESULT TakeByMode(std::int32_t, const std::vector<LxRtrTakeData2>& data, std::vector<LxStatus>* statuses,
                     LxStatus* status) override {
    std::vector<LxStatus> items;
    for (const LxRtrTakeData2& t : data) {
      LxStatus item = sLxSuccess;
      // A take is counted together with its crosspoint and report: whoever sees the count and
      // then delivers hands that report on.
      {
        std::lock_guard guard(m_lock);
        m_takes.push_back(t);
        const bool refused = Port{t.lPhysLevelID, t.lDstPort} == m_refusedOutput;
        if (refused && m_refusalReported) {
          ReportRefusalLocked(t.lPhysLevelID, t.lDstPort);
        } else if (refused) {
          item = m_outputRefusal;
        } else if (makeCrosspoints && refusal == sLxSuccess) {
          RouteLocked(t.lPhysLevelID, t.lSrcPort, t.lDstPort, sLxSuccess);
        }
      }
      items.push_back(item);
    }
    if ((*status = refusal) != sLxSuccess) return S_OK;
    *status = std::all_of(items.begin(), items.end(), [](LxStatus s) { return s == sLxSuccess; }) ? sLxSuccess
                                                                                                   : sLxPartialSuccess;
    *statuses = std::move(items);
    return S_OK;
  }
  std::vector<LxRtrLPRSetData> Releases() {
    std::lock_guard guard(m_lock);
    return m_releases;
  }
  HRESULT SetLPR(std::int32_t, const std::vector<LxRtrLPRSetData>& data, std::vector<LxStatus>* statuses,
                 LxStatus* status) override {
    {
      std::lock_guard guard(m_lock);
      m_releases.insert(m_releases.end(), data.begin(), data.end());
    }
    statuses->assign(data.size(), sLxSuccess);
    *status = sLxSuccess;
    return S_OK;
  }
  // Every destination asked about is locked by user 9.
  HRESULT GetLPRInfo(const std::vector<LxRtrLPRRequest>& requests, std::vector<LxLPRInfo>* info,
                     LxStatus* status) override {
    info->assign(requests.size(), LxLPRInfo{{lprLxLock, 9}, sLxSuccess});
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetXPTForOutputs(const std::vector<LxRtrPort2>& outputs, std::vector<LxOutputXPT>* info,
                           LxStatus* status) override {
    std::lock_guard guard(m_lock);
    info->clear();
    info->reserve(outputs.size());
    for (const LxRtrPort2& o : outputs) {
      auto it = m_xpts.find({o.lPhysLvlID, o.lPort});
      if (it == m_xpts.end()) {
        info->push_back({0, sLxSuccess});
      } else {
        info->push_back({it->second, m_statuses[it->first]});
      }
    }
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>&, std::vector<LxOutputXPTExtendedInfo2>*,
                                       LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetXPTsAndLPRForInput(const LxRtrPort2& input, std::vector<std::int32_t>* outputs, LxLPR*,
                                LxStatus* status) override {
    std::unique_lock guard(m_lock);
    outputs->clear();
    if (input.lPhysLvlID == offlineLevel) {
      *status = sLxRouterOffline;
      return S_OK;
    }
    for (const auto& [out, in] : m_xpts) {
      if (out.level == input.lPhysLvlID && in == input.lPort) outputs->push_back(out.port);
    }
    *status = sLxSuccess;
    // A slow router server: the answer is what the crosspoints were when the call came.
    ++m_heldReads;
    m_readsChanged.notify_all();
    m_readsChanged.wait(guard, [this] { return !m_holdReads; });
    return S_OK;
  }
  // Holds every read of an input's outputs until ReleaseReads, its answer taken before it waits.
  void HoldReads() {
    std::lock_guard guard(m_lock);
    m_holdReads = true;
    m_heldReads = 0;
  }
  // Waits (5 s at most) until a read is held.
  bool WaitForHeldRead() {
    std::unique_lock guard(m_lock);
    return m_readsChanged.wait_for(guard, std::chrono::seconds(5), [this] { return m_heldReads > 0; });
  }
  void ReleaseReads() {
    {
      std::lock_guard guard(m_lock);
      m_holdReads = false;
    }
    m_readsChanged.notify_all();
  }
  // The logical source last set on an input, and how many were set.
  std::optional<LxSetLogicalSrcData3> LogicalSource(Port input) {
    std::lock_guard guard(m_lock);
    auto it = m_logical.find(input);
    if (it == m_logical.end()) return std::nullopt;
    return it->second;
  }
  std::size_t LogicalSourcesSet() {
    std::lock_guard guard(m_lock);
    return m_logicalSet;
  }

  HRESULT SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& data, std::vector<LxStatus>* statuses,
                                 LxStatus* status) override {
    {
      std::lock_guard guard(m_lock);
      for (const LxSetLogicalSrcData3& d : data) m_logical[{d.lPhysLevelID, d.lInput}] = d;
      m_logicalSet += data.size();
    }
    statuses->assign(data.size(), sLxSuccess);
    *status = sLxSuccess;
    return S_OK;
  }
  HRESULT GetLogicalSrcForInputs(const std::vector<LxRtrPort2>& inputs, std::vector<LxGetLogicalSrcData3>* info,
                                 LxStatus* status) override {
    std::lock_guard guard(m_lock);
    info->clear();
    for (const LxRtrPort2& in : inputs) {
      LxGetLogicalSrcData3 entry{};
      if (auto it = m_logical.find({in.lPhysLvlID, in.lPort}); it != m_logical.end()) {
        entry = {it->second.eInputPortStatus, it->second.oLogicalSrc, it->second.oLogicalInput};
      }
      info->push_back(entry);
    }
    *status = sLxSuccess;
    return S_OK;
  }

 private:
  void RouteLocked(std::int32_t level, std::int32_t input, std::int32_t output, LxStatus status) {
    const Port out{level, output};
    if (auto old = m_xpts.find(out); old != m_xpts.end() && old->second != input) {
      m_events.push_back(InputEvent(level, old->second, output, rnpLxOutputDropped));
    }
    m_xpts[out] = input;
    m_statuses[out] = status;
    m_events.push_back(InputEvent(level, input, output, rnpLxOutputAdded));
    LxRtrNotifyData3 e{};
    e.lPhysLvlID = level;
    e.eCriteria = rncLxOutputXPT;
    e.lInput = input;
    e.lOutput = output;
    e.ePortStatus = status;
    m_events.push_back(e);
  }
  void ReportRefusalLocked(std::int32_t level, std::int32_t output) {
    LxRtrNotifyData3 e{};
    e.lPhysLvlID = level;
    e.eCriteria = rncLxOutputXPT;
    auto current = m_xpts.find({level, output});
    e.lInput = current == m_xpts.end() ? 0 : current->second;
    e.lOutput = output;
    e.ePortStatus = m_outputRefusal;
    m_events.push_back(e);
  }
  static LxRtrNotifyData3 InputEvent(std::int32_t level, std::int32_t input, std::int32_t output,
                                     LxRtrNotifyProperties property) {
    LxRtrNotifyData3 e{};
    e.lPhysLvlID = level;
    e.eCriteria = rncLxInputXPT;
    e.lInput = input;
    e.lOutput = output;
    e.eProperty = property;
    return e;
  }

  std::mutex m_lock;
  std::condition_variable m_readsChanged;
  bool m_holdReads = false;
  int m_heldReads = 0;
  std::vector<LxRtrTakeData2> m_takes;
  Port m_refusedOutput;
  LxStatus m_outputRefusal = sLxSuccess;
  bool m_refusalReported = false;
  std::map<Port, std::int32_t> m_xpts;
  std::map<Port, LxStatus> m_statuses;
  std::vector<LxRtrLPRSetData> m_releases;
  std::map<Port, LxSetLogicalSrcData3> m_logical;
  std::size_t m_logicalSet = 0;
  std::vector<LxRtrNotifyData3> m_events;
  std::map<ILxRtrPortNotifySink4Itf*, std::pair<ComPtr<ILxRtrPortNotifySink4Itf>, std::vector<LxRtrNotifyRequest2>>>
      m_sinks;
};

// Keeps the lines handed to it, whatever their level; it tells the monitor that it keeps those up
// to `mode` only.
class RecordingLog final : public CTielineLog {
 public:
  explicit RecordingLog(LxLocalLogMode mode = llmLxVerboseDebug) : m_mode(mode) {}
  void Write(LxLocalLogMode, std::string_view message) override {
    std::lock_guard guard(m_lock);
    m_lines.emplace_back(message);
  }
  bool Keeps(LxLocalLogMode level) const override { return level <= m_mode; }
  bool Contains(const std::string& text) {
    std::lock_guard guard(m_lock);
    return std::any_of(m_lines.begin(), m_lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }

 private:
  const LxLocalLogMode m_mode;
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// A tieline: its upstream end (router output) and downstream end (router input), signal type 1.
struct Link {
  std::int32_t id;
  Port up;
  Port down;
};

// Builds the configuration: levels 1 to `levelCount`, 32 ports each (so pseudo ports start at
// 33), one source device per input (device = input, virtual level = level) and the tielines.
inline void AddLevels(FakeConfig& c, int levelCount) {
  for (int level = 1; level <= levelCount; ++level) {
    c.levels.push_back({level, 5, 32, 32, 0});
    for (int input = 1; input <= 28; ++input) c.srcDevices.push_back({input, level, input, level});
    c.freeSources.push_back({level, 28, level, 28});
  }
}

inline void AddLinks(FakeConfig& c, const std::vector<Link>& links) {
  for (const Link& l : links) {
    c.tielines.push_back({l.id, "TL" + std::to_string(l.id)});
    c.upstream.push_back({l.id, l.up.level, l.up.port, 1});
    c.downstream.push_back({l.id, l.down.level, l.down.port, 1});
  }
}

// A stored path over the given tielines in order, from the first link's upstream level to the
// last link's downstream level.
inline void AddPath(FakeConfig& c, std::int32_t id, std::int32_t cost, const std::vector<Link>& hops) {
  c.paths.push_back({id, hops.front().up.level, 1, hops.back().down.level, 1, static_cast<int>(hops.size()), cost});
  std::int32_t index = 1;
  c.details.push_back({id, 1, 0, hops.front().id, hops.front().up.level, 0, hops.front().up.port, index++});
  for (std::size_t i = 0; i < hops.size(); ++i) {
    const bool last = i + 1 == hops.size();
    const std::int32_t out = last ? 0 : hops[i + 1].id;
    const std::int32_t outPort = last ? 0 : hops[i + 1].up.port;
    c.details.push_back({id, 1, hops[i].id, out, hops[i].down.level, hops[i].down.port, outPort, index++});
  }
}

// A monitor on a configuration and a router, initialised, its first pass done; the background
// task's cycles are left to the test (RunCycle).
struct Site {
  explicit Site(FakeConfig c, MonitorTiming timing = Quiet(), CLxTielineMonitor::RouterServerGeneration generation = {})
      : config(std::move(c)), monitor(log, timing, std::move(generation)) {
    monitor.Initialize(router.Get(), config, false);
    // The task's first pass reads the router as it stands: let it end before the test routes.
    // It takes microseconds: yielding, not sleeping, keeps a test of many sites fast.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!config.tielines.empty() && !monitor.IsReady() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::yield();
    }
  }
  static MonitorTiming Quiet() {
    MonitorTiming t;
    t.cyclePeriod = std::chrono::hours(1);
    t.cyclesPerFullPass = 1000000;
    return t;
  }
  // Routes and hands the router's notifications to the monitor.
  void Route(std::int32_t level, std::int32_t input, std::int32_t output) {
    router->Route(level, input, output);
    router->Deliver();
  }
  std::vector<TielineReservation> On(std::int32_t tieline) {
    std::vector<TielineReservation> list;
    for (const TielineReservation& r : monitor.Reservations()) {
      if (r.lTielineID == tieline) list.push_back(r);
    }
    return list;
  }

  FakeConfig config;
  RecordingLog log;
  ComPtr<FakeRouter> router = MakeComObject<FakeRouter>();
  CLxTielineMonitor monitor;
};

// Tieline k joins level k to level k + 1 at port 20; every level routes the arriving tieline on
// to the next one, and the last level to a real destination (output 1) unless `loop`.
inline FakeConfig Chain(int tielines, bool loop) {
  FakeConfig c;
  AddLevels(c, tielines + 1);
  std::vector<Link> links;
  for (int k = 1; k <= tielines; ++k) {
    const int next = loop && k == tielines ? 1 : k + 1;
    links.push_back({k, {k, 20}, {next, 20}});
  }
  AddLinks(c, links);
  return c;
}

// Source input 3 of level 1 onto the chain, each tieline onto the next, the last to output 1.
inline void RouteChain(FakeRouter& router, int tielines, bool loop) {
  router.Route(1, 3, 20);
  for (int level = 2; level <= tielines; ++level) router.Route(level, 20, 20);
  if (loop) {
    router.Route(1, 20, 20);
  } else {
    router.Route(tielines + 1, 20, 1);
  }
  router.Deliver();
}

inline TielinePathRequest Request(Port src, Port dst, std::int32_t user = 7) {
  return {user, 0, 1, src.level, 1, src.port, dst.level, 1, dst.port};
}

}  // namespace lx::tieline::test
