// CEsBusCommandSet: what the ES-Bus interface does with each frame its outside controller sends,
// and the frames it sends back. Commands act on the routers through an EsRouter (connect, lock,
// unlock, execute procedure); the preset command sets the four pointers (matrix, level, source,
// destination) that reads and subscriptions use; reads and updates answer with info-field items
// in update frames; a command that fails is answered with an error reply echoing the request.
// Commands run one at a time on the engine's command thread; the notification operations may run
// at the same time on other threads and touch none of the command state.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "EsBusFrame.h"
#include "EsBusRecords.h"
#include "EsRouter.h"

class CLogFileManager2;

namespace lx::esitf {

using Bytes = std::vector<std::uint8_t>;

// The keywords of frames.
enum EsKeyword : std::uint8_t {
  kRead = 0x22,
  kUpdate = 0x23,
  kExecuteProcedure = 0x26,
  kErrorReply = 0x29,
  kExtension = 0x3F,
  kStatus = 0x40,
  kConnect = 0x42,
  kLock = 0x44,
  kUnlock = 0x45,
  kSpecificMute = 0x46,
  kPreset = 0x60,
};

// The info fields.
enum EsInfoField : std::uint8_t {
  kErrorStatusField = 0x40,
  kMatrixPointer = 0x41,
  kLevelPointer = 0x42,
  kSourcePointer = 0x43,
  kDestinationPointer = 0x44,
  kSourceToDestination = 0x47,
  kSourceName = 0x4E,
  kDestinationName = 0x4F,
  kLockedDestinationToSource = 0x50,
  kLockedSourceToDestination = 0x51,
};

class CEsBusCommandSet {
 public:
  using FrameSender = std::function<void(const EsFrameRecord&)>;
  // The error-status field keeps at most this many entries, so that its item fits one frame.
  static constexpr std::size_t kMaxErrorEntries = 120;

  CEsBusCommandSet(EsRouter& router, FrameSender send, CLogFileManager2* log);

  // The frame that tells the controller the interface has started.
  void SendStartupStatus();
  // One received frame (from its STX; its count byte says how long it is).
  void ParseMessage(const lx::esbus::Frame& frame);

  // Changes told by the router side, in ES-Bus terms; each sends update frames with one item
  // per change, in order, as many frames as the items need.
  void NotifyXpt(const std::vector<EsCommandStatus>& changes);
  void NotifySrcLPR(const std::vector<EsCommandStatus>& changes);
  void NotifyDstLPR(std::vector<EsCommandStatus> changes);

 private:
  class UpdateWriter;
  using Frame = lx::esbus::Frame;

  // Commands.
  void ConnectCrosspoint(const Frame& frame);
  void SetLocks(const Frame& frame, LxLockProtRel operation);
  void ExecuteProcedure(const Frame& frame);
  void Preset(const Frame& frame);
  void Read(const Frame& frame);
  void Extension(const Frame& frame);
  void Poll(const Frame& frame, std::uint8_t replyCode, const std::set<std::uint8_t>& supported);
  void FunctionUpdate(const Frame& frame);
  void SpecificMute(const Frame& frame);
  void Mute();

  // Items. Each appends its item to the writer and answers the command's status record (status
  // 0 when it did).
  EsCommandStatus AppendItem(std::uint8_t field, UpdateWriter& writer);
  EsCommandStatus AppendRouterItem(std::uint8_t field, UpdateWriter& writer);
  EsCommandStatus AppendNameItem(std::uint8_t field, UpdateWriter& writer);
  // A pointer check: the command's status for the info field's pointers (0 when they are set).
  EsCommandStatus CheckPointers(std::uint8_t field) const;
  std::optional<EsWatch> WatchOf(std::uint8_t field) const;
  // The update frame with the field's item when its updates are on.
  void SendUpdateIfOn(std::uint8_t field);

  // Error replies and the error-status field.
  void SendErrorMessage(const EsCommandStatus& result, const Frame& request);
  void FillErrorStatus(std::int32_t value);
  Bytes TakeErrorStatusItem();

  void Send(const EsFrameRecord& record) { m_send(record); }
  // Update frames with one item per change, in order.
  void SendItems(const std::vector<EsCommandStatus>& changes, Bytes (*item)(const EsCommandStatus&));
  void Log(LxLocalLogMode level, const std::string& text) const;

  EsRouter& m_router;
  FrameSender m_send;
  CLogFileManager2* m_log;

  // Command state: the command thread's alone.
  EsPort m_pointers;
  std::set<std::uint8_t> m_updates;  // the info fields 0x40 to 0x44 whose updates are on
  Bytes m_errorValues;               // the error-status field's entries (one value each)
  std::size_t m_errorEntriesLost = 0;
};

// The bytes of the items the notifications and reads share.
Bytes SourceToDestinationItem(const EsCommandStatus& entry);
Bytes LockedDestinationToSourceItem(const EsCommandStatus& entry);
Bytes LockedSourceToDestinationItem(const EsCommandStatus& entry);

}  // namespace lx::esitf
