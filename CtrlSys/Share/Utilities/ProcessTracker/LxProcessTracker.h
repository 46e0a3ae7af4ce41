// CLxProcessTracker: watches, through the host agent, whether the processes of the system's
// component kinds run on given hosts, and tells its owner when a tracked one starts or is gone.
// It is a sink of the agent's process notifications; its owner controls its lifetime (AddRef and
// Release do not count) and must Stop it before it goes.
//
// Kinds are told by the first four characters of a process's image name, in any case: "LXRT" 0
// (router server), "LXDB" 1 (database server), "LXDI" 2, "LXMA" 3, "LXCP" 4, "LXEX" 5, "LXPR" 6,
// "LXTI" 7. An image name of another program has no kind: it is never taken for one of these.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "Interfaces/LXAGENTLib.h"

struct LxTrackedProcess {
  std::string hostName;
  std::int32_t kind = 0;
  std::int32_t processId = 0;  // 0 until known
};

class ILxProcessTrackerOwner {
 public:
  virtual ~ILxProcessTrackerOwner() = default;
  virtual void ProcessAppeared(const std::string& hostName, std::int32_t kind, LxProcessStatus status) = 0;
  virtual void ProcessGone(const LxTrackedProcess& process, std::int32_t kind, LxProcessStatus status) = 0;
};

class CLxProcessTracker final : public ILxProcessNotifySinkItf {
 public:
  static constexpr std::int32_t kKinds = 8;

  explicit CLxProcessTracker(ILxProcessTrackerOwner* owner = nullptr);
  ~CLxProcessTracker();
  CLxProcessTracker(const CLxProcessTracker&) = delete;
  CLxProcessTracker& operator=(const CLxProcessTracker&) = delete;

  // Registers for all process changes at the host agent; the HRESULT of the creation or call.
  HRESULT Start();
  // Forgets the owner, unregisters and disconnects the tracker from its remote clients.
  void Stop();
  // Tracks (host, kind) with the process ID the agent lists for it now.
  bool Track(const std::string& hostName, std::int32_t kind);
  bool Untrack(const std::string& hostName, std::int32_t kind);
  std::optional<LxTrackedProcess> Find(const std::string& hostName, std::int32_t kind) const;
  // Whether the agent calls the host healthy.
  static bool IsHostHealthy(const std::string& hostName);

  // The kind of an image name; none for an image of another program.
  static std::optional<std::int32_t> KindOfImage(const std::string& imageName);
  // The four-character code of a kind; empty outside 0 to 7.
  static std::string KindName(std::int32_t kind);

  // IUnknown: IUnknown and ILxProcessNotifySinkItf only; not reference counted.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // ILxProcessNotifySinkItf
  HRESULT NotifyProcessStateChange(std::int32_t lNumProcs, const std::vector<LxProcessData>& poProcessData) override;

 private:
  using Key = std::pair<std::string, std::int32_t>;
  void OnGone(const LxProcessData& data);
  void OnRunning(const LxProcessData& data);

  mutable std::mutex m_lock;
  ILxProcessTrackerOwner* m_owner;
  std::map<Key, LxTrackedProcess> m_tracked;
  ComPtr<ILxProcessNotifySourceItf> m_source;
};
