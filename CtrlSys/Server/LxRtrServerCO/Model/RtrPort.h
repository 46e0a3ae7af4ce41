// The state the router server keeps about one port of a physical level: its lock/protect state
// and owner, its validity and the notifications a change sends. Inputs add the devices wired to
// them, their logical source and the outputs they feed (RtrPortIn.h); outputs add the crosspoint
// (RtrPortOut.h).
//
// The ports of one router share one recursive lock, PortLock() (the router state's); each
// operation below takes it, so that the COM threads, the router's background thread and the
// partner link may change its ports at the same time, while other routers' ports never wait for
// it. Nothing under it blocks: notifications are handed to the sink, which queues them and
// never calls back into a port, and saved states are only marked changed.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "Interfaces/LxRouting.h"
#include "PortRules.h"
#include "RtrLvlInfo.h"

class CRtrChangeSink;

// While it lives, the records the ports make on its thread go to `to` alone instead of their
// level's sink: announcing every port with it reads the current state for one subscriber.
class CRtrSinkRedirect {
 public:
  explicit CRtrSinkRedirect(CRtrChangeSink& to);
  ~CRtrSinkRedirect();
  CRtrSinkRedirect(const CRtrSinkRedirect&) = delete;
  CRtrSinkRedirect& operator=(const CRtrSinkRedirect&) = delete;

 private:
  CRtrChangeSink* const m_previous;
};

// What a change announces: 0 nothing; 1 while the router is active; 2 a crosspoint only while
// the router is also online (lock/protect changes treat 2 like 1).
using NotifyMode = std::int32_t;

class CRtrPort {
 public:
  using Guard = std::lock_guard<std::recursive_mutex>;
  std::recursive_mutex& PortLock() const { return m_level->PortLock(); }

  CRtrPort(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink, const char* name);
  CRtrPort(const CRtrPort&) = delete;
  CRtrPort& operator=(const CRtrPort&) = delete;
  virtual ~CRtrPort() = default;

  std::int32_t GetPort() const { return m_port; }
  virtual bool SetLPRAndPropagate(const LxLPR& lpr, NotifyMode mode) { return SetLPR(lpr, mode); }
  bool SetLPRIfDifferent(const LxLPR& lpr, NotifyMode mode);
  // The stored state when the router is ready for reads, else {release, 0}; the readiness status.
  // While the router is offline the stored state is kept and read, with status 28.
  LxStatus GetLPR(LxLPR& lpr) const;
  LxLPR StoredLPR() const;
  void SetValid(bool valid);
  bool IsValid() const;
  // Machine-control ports derive path lock and path protect from the ports joined to them.
  virtual bool UpdatePathLPR(NotifyMode) { return false; }
  virtual void SaveXPT() {}
  virtual bool IsVirtual() const { return false; }
  virtual void NotifyLPR(NotifyMode mode) = 0;
  // Tells the subscribers the changes this port kept back while its router was standby (MayTell),
  // now that it is active; ForgetWithheld drops them when the whole state is told instead.
  void TellWithheld();
  void ForgetWithheld();
  // Release and force release are stored as {release, 0}; notifies whether or not it changed.
  bool SetLPR(const LxLPR& lpr, NotifyMode mode);
  // Level readiness, then 6 for a port that is not valid.
  bool CheckReadyForCommands(LxStatus& status) const;
  bool CheckReadyForReads(LxStatus& status) const;
  std::ostream& Describe(std::ostream& out) const;
  std::string Describe() const;
  bool IsSameLPR(const LxLPR& lpr) const;

  CRtrLvlInfo* LevelInfo() const { return m_level; }

 protected:
  enum WithheldKind : std::uint8_t { kWithheldXPT = 1, kWithheldLPR = 2 };
  // True while the router is active. A standby tells no change (the active controller does), but
  // the port keeps what kind of change it withheld and enters itself with the router state once,
  // so that the router tells it when it becomes active: what a standby reads from its router at
  // its start reaches the subscribers that came before the role.
  bool MayTell(WithheldKind kind);
  // The crosspoint's record; outputs have one.
  virtual void NotifyXPT(NotifyMode) {}
  // The lock/protect change check shared by inputs and outputs (after the side's own gate).
  LxStatus CheckLPRChange(std::int32_t user, LxLockProtRel requested, PortSide side) const;
  LxStatus CheckSwitch(std::int32_t user, PortSide side) const;
  // The level's sink, or the one a CRtrSinkRedirect of this thread names.
  CRtrChangeSink* Sink() const;

 private:
  CRtrLvlInfo* const m_level;
  const std::int32_t m_port;
  bool m_valid = true;
  std::uint8_t m_withheld = 0;  // WithheldKind bits, under the port lock
  LxLPR m_lpr{lprLxRelease, 0};
  CRtrChangeSink* const m_sink;
  const char* const m_name;
};
