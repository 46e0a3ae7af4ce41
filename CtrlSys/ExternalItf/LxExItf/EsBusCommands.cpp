/*
 * Carries out the commands of a controller on the ES bus and sends the replies and updates.
 * ParseMessage picks a handler by the keyword; the handlers call the router and pass failures to
 * SendErrorMessage. Preset stores the pointers, and the later reads, update requests and mutes
 * work on the port these name. State goes out as items: AppendItem makes those a controller asks
 * for, the Notify methods those of changes, and an UpdateWriter packs both into frames. Fields
 * switched on for updates and error values not yet read are kept between commands.
 */
#include "EsBusCommands.h"

#include <algorithm>
#include <sstream>

#include "Utilities/Log/LogFileManager2.h"

namespace lx::esitf {

namespace {

// Bytes around a list of values or items; a request may leave them out, the update and poll frames
// sent here have both.
constexpr std::uint8_t kOpen = 0x01;
constexpr std::uint8_t kClose = 0x02;
// Stands before each value in the error-status item.
constexpr std::uint8_t kErrorEntryKind = 0x04;
// ES error codes of an error reply.
constexpr std::int32_t kUnknownKeyword = 4;
// Also the answer to a preset too short for its field.
constexpr std::int32_t kUnknownInfoField = 5;
// Sent when a source, destination, level or matrix is refused; the refused value itself goes into
// the error-status field.
constexpr std::uint8_t kInvalidValueCode = 0xFE;
// The code of any failure without a more exact one, such as an offline router.
constexpr std::uint8_t kFailedCode = 0xFF;
// An error reply echoes at most this much of its request.
constexpr std::size_t kMaxEcho = 245;
// Header (STX, count, keyword, opening byte) and trailer (closing byte, checksum) of a frame.
constexpr std::size_t kHeader = 4;
constexpr std::size_t kTrailer = 2;
// The longest item that fits a frame holding nothing else.
constexpr std::size_t kMaxItem = EsFrameRecord::kCapacity - kHeader - kTrailer;

// Used only to answer a poll. A command added to ParseMessage is not reported as supported until
// its keyword is here too.
const std::set<std::uint8_t> kSupportedKeywords = {0x22, 0x23, 0x26, 0x29, 0x3F, 0x40, 0x42, 0x44, 0x45, 0x46, 0x60};
// The same for information fields, whose handling is in AppendItem.
const std::set<std::uint8_t> kSupportedInfoFields = {0x40, 0x41, 0x42, 0x43, 0x44, 0x47, 0x48, 0x4E, 0x4F, 0x50, 0x51};

// High and Low keep 16 bits between them: 300 becomes 0x01 and 0x2C, anything above is dropped.
std::uint8_t High(std::int32_t value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }
std::uint8_t Low(std::int32_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
// High byte first: 0x01 0x2C is 1 * 256 + 44 = 300. Reads two bytes unchecked, so the frame's
// length is tested before.
std::int32_t Word(const lx::esbus::Frame& frame, std::size_t at) { return frame[at] * 256 + frame[at + 1]; }

// The ES error code reaches the controller only together with sLxInvalidArgument; for other
// statuses SendErrorMessage chooses the code itself.
EsCommandStatus Status(LxStatus status, std::int32_t esErrorCode = 0) {
  EsCommandStatus result;
  result.status = status;
  result.esErrorCode = esErrorCode;
  return result;
}

// Finishes a frame: the closing byte (update and poll frames), the count and the checksum.
void Finish(EsFrameRecord& record) {
  // The count leaves out STX and itself: a frame of 7 bytes before its checksum has count 5. It
  // has to be set first, because the checksum covers it.
  record.Set(1, static_cast<std::uint8_t>(record.Length() - 2));
  const std::uint8_t checksum =
      lx::esbus::Checksum(std::span<const std::uint8_t>(record.Data() + 1, record.Length() - 1));
  record.Append({checksum});
}

// The data bytes of a frame, when it is as long as `needed` data bytes at least.
bool Holds(const lx::esbus::Frame& frame, std::size_t needed) { return frame[1] >= needed; }

// The listed values of a read or an extension: from `at`, or after an opening byte there, up to
// the frame's end (without the closing byte when the list was opened).
std::span<const std::uint8_t> ListedValues(const lx::esbus::Frame& frame, std::size_t at) {
  // The count includes the keyword at index 2: with count 4 the data are bytes 2 to 5 and end is
  // 6, where the checksum stands.
  const std::size_t end = 2 + frame[1];  // one past the last data byte
  if (at >= end) return {};
  if (frame[at] == kOpen) {
    ++at;
    // The closing byte is dropped only when it is there, so an opened list without one runs to the
    // end of the data. An opening byte with nothing after it gives an empty list.
    const std::size_t last = end > at && frame[end - 1] == kClose ? end - 1 : end;
    return std::span<const std::uint8_t>(&frame[at], last > at ? last - at : 0);
  }
  // Without an opening byte each byte is a value, a last 0x02 too.
  return std::span<const std::uint8_t>(&frame[at], end - at);
}

}  // namespace

// Builds update frames: items go into the current frame while they fit; one that does not fit
// closes it (sent) and opens the next. Nothing is sent while no item was added.
class CEsBusCommandSet::UpdateWriter {
 public:
  // Keeps a reference to the sender, which must outlive the writer.
  explicit UpdateWriter(const FrameSender& send) : m_send(send) { Open(); }
  // Does not send: whoever adds items has to call Flush, or the last frame is lost.
  ~UpdateWriter() = default;

  void Add(const Bytes& item) {
    // Cuts an item that would not fit even an empty frame; otherwise the flush below could not
    // make room for it.
    const std::size_t size = std::min(item.size(), kMaxItem);
    // The trailer is counted in, so the closing byte and checksum still fit after the last item.
    if (!m_record.Fits(size, kTrailer)) Flush();
    m_record.Append(item.data(), size);
    m_items = true;
  }
  void Flush() {
    if (m_items) {
      m_record.Append({kClose});
      Finish(m_record);
      m_send(m_record);
    }
    // Opens a new frame in either case, so the writer can be used again after a flush.
    Open();
  }

 private:
  void Open() {
    m_record = EsFrameRecord{};
    // The 0x00 holds the place of the count until Finish knows the length.
    m_record.Append({lx::esbus::kStx, 0x00, kUpdate, kOpen});
    m_items = false;
  }

  const FrameSender& m_send;
  EsFrameRecord m_record;
  bool m_items = false;
};

namespace {
// An item of a port's state: the field, matrix, level, the port, 0x00, then 0x01 and the value
// when the state holds, else 0x00.
Bytes PortStateItem(std::uint8_t field, const EsPort& p, std::int32_t port, bool holds, std::int32_t value) {
  // The port takes two bytes: destination 300 on matrix 1, level 2 starts as field, 0x01, 0x02,
  // 0x01, 0x2C, 0x00.
  Bytes item{field, Low(p.matrix), Low(p.level), High(port), Low(port), 0x00};
  if (holds) {
    item.insert(item.end(), {0x01, High(value), Low(value)});
  } else {
    item.push_back(0x00);
  }
  return item;
}
}  // namespace

// For any status not counted as routed the item ends in 0x00 and the entry's source is not told.
Bytes SourceToDestinationItem(const EsCommandStatus& entry) {
  // 101: the destination follows a master level and has a source all the same.
  const bool routed = entry.status == sLxSuccess || entry.status == sLxMCPortSlavePointToPoint;
  return PortStateItem(kSourceToDestination, entry.port, entry.port.destination, routed, entry.port.source);
}

// The value bytes of a locked source are always 0xFF 0xFF; the entry's destination is not used.
Bytes LockedDestinationToSourceItem(const EsCommandStatus& entry) {
  return PortStateItem(kLockedDestinationToSource, entry.port, entry.port.source, entry.lockState == lprLxLock, 0xFFFF);
}

// The value is the source in the entry, so the caller must have put the right one there;
// NotifyDstLPR asks the router for it first.
Bytes LockedSourceToDestinationItem(const EsCommandStatus& entry) {
  return PortStateItem(kLockedSourceToDestination, entry.port, entry.port.destination, entry.lockState == lprLxLock,
                       entry.port.source);
}

// The log may be null, and everything here works without it.
CEsBusCommandSet::CEsBusCommandSet(EsRouter& router, FrameSender send, CLogFileManager2* log)
    : m_router(router), m_send(std::move(send)), m_log(log) {}

void CEsBusCommandSet::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log->Log(level, text);
}

void CEsBusCommandSet::SendStartupStatus() {
  EsFrameRecord record;
  const Bytes frame = lx::esbus::BuildFrame(Bytes{kStatus, 0x01});
  record.Append(frame.data(), frame.size());
  Send(record);
}

void CEsBusCommandSet::ParseMessage(const Frame& frame) {
  // With count 0 there is no keyword, and byte 2 would be the checksum.
  if (frame[1] == 0) return;
  switch (frame[2]) {
    case kRead:
      return Read(frame);
    case kExecuteProcedure:
      return ExecuteProcedure(frame);
    case kExtension:
      return Extension(frame);
    case kConnect:
      return ConnectCrosspoint(frame);
    case kLock:
      return SetLocks(frame, lprLxLock);
    case kUnlock:
      return SetLocks(frame, lprLxRelease);
    case kSpecificMute:
      return SpecificMute(frame);
    case kPreset:
      return Preset(frame);
    default:
      // The keyword is answered with an error reply, while Extension passes over an unknown code
      // in silence.
      Log(llmLxWarnings, "CLxExItfProtocolEsBase::ParseMessage Invalid command/keyword");
      SendErrorMessage(Status(sLxInvalidArgument, kUnknownKeyword), frame);
  }
}

namespace {
// The crosspoint fields of connect, lock and unlock: matrix, level, source, destination.
constexpr std::size_t kCrosspointCount = 7;
// Reads up to byte 8, the last of 7 data bytes counted from the keyword at byte 2. Callers check
// kCrosspointCount first.
EsPort CrosspointFields(const lx::esbus::Frame& frame) {
  return EsPort{frame[3], frame[4], Word(frame, 5), Word(frame, 7)};
}
}  // namespace

void CEsBusCommandSet::ConnectCrosspoint(const Frame& frame) {
  // A command shorter than its fields names no crosspoint.
  if (!Holds(frame, kCrosspointCount)) return SendErrorMessage(Status(sLxInvalidArgument, kUnknownKeyword), frame);
  // A take that succeeds sends nothing from here; the new state goes out through NotifyXpt.
  const EsCommandStatus result = m_router.Take(CrosspointFields(frame));
  if (result.status != sLxSuccess) {
    Log(llmLxErrors,
        "Failed:  CLxExItfProtocolEsBase::ParseConnectCrosspoint user status = " + std::to_string(result.status));
    SendErrorMessage(result, frame);
  }
}

// Locks or unlocks the source, the destination or both, as kNoPort leaves a side out. The two are
// independent: a failure on the source does not keep the destination from being tried, and each
// failure has its own error reply.
void CEsBusCommandSet::SetLocks(const Frame& frame, LxLockProtRel operation) {
  if (!Holds(frame, kCrosspointCount)) return SendErrorMessage(Status(sLxInvalidArgument, kUnknownKeyword), frame);
  const EsPort port = CrosspointFields(frame);
  if (port.level == kNoLevel) {
    Log(llmLxErrors, "In LevelOk Invalid value = 255");
    EsCommandStatus result = Status(sLxInvalidLevel);
    // SendErrorMessage takes the refused value from here for the error-status field.
    result.port.level = kNoLevel;
    return SendErrorMessage(result, frame);
  }
  if (port.source != kNoPort) {
    const EsCommandStatus result = m_router.SetSourceLock(port, operation);
    if (result.status != sLxSuccess) SendErrorMessage(result, frame);
  }
  if (port.destination != kNoPort) {
    const EsCommandStatus result = m_router.SetDestinationLock(port, operation);
    if (result.status != sLxSuccess) SendErrorMessage(result, frame);
  }
}

// A failed procedure is only logged; the controller gets an error reply just for a command too
// short to name one.
void CEsBusCommandSet::ExecuteProcedure(const Frame& frame) {
  if (!Holds(frame, 2)) return SendErrorMessage(Status(sLxInvalidArgument, kUnknownKeyword), frame);
  const LxStatus status = m_router.ExecuteProcedure(frame[3]);
  if (status != sLxSuccess) {
    Log(llmLxErrors, "Failed:  CLxExItfProtocolEsBase::ParseExecuteProcedure user status = " + std::to_string(status));
  }
}

void CEsBusCommandSet::Preset(const Frame& frame) {
  if (!Holds(frame, 3)) return SendErrorMessage(Status(sLxInvalidArgument, kUnknownInfoField), frame);
  const std::uint8_t field = frame[3];
  // Matrix and level are one byte, the ports two. An unknown field counts as two bytes here and is
  // refused either way, by the length check or by the switch.
  const bool word = field != kMatrixPointer && field != kLevelPointer;
  if (word && !Holds(frame, 4)) return SendErrorMessage(Status(sLxInvalidArgument, kUnknownInfoField), frame);
  // Source 300 arrives as the field, 0x01, 0x2C.
  const std::int32_t value = word ? Word(frame, 4) : frame[4];
  switch (field) {
    case kMatrixPointer:
      m_pointers.matrix = value;
      break;
    case kLevelPointer:
      m_pointers.level = value;
      break;
    case kSourcePointer:
      m_pointers.source = value;
      break;
    case kDestinationPointer:
      m_pointers.destination = value;
      break;
    default:
      return SendErrorMessage(Status(sLxInvalidArgument, kUnknownInfoField), frame);
  }
  // After the pointer is stored, so the update carries the new value. A refused field has returned
  // before this.
  SendUpdateIfOn(field);
}

// Sends a field's current value in a frame of its own, when FunctionUpdate switched its updates on
// and no mute has switched them off since.
void CEsBusCommandSet::SendUpdateIfOn(std::uint8_t field) {
  if (m_updates.count(field) == 0) return;
  UpdateWriter writer(m_send);
  AppendItem(field, writer);
  writer.Flush();
}

// Answers the fields one by one, so a bad field costs an error reply and not the others. The error
// reply goes out at once, while items wait in the writer, and so it can arrive ahead of items
// listed before it.
void CEsBusCommandSet::Read(const Frame& frame) {
  UpdateWriter writer(m_send);
  for (const std::uint8_t field : ListedValues(frame, 3)) {
    const EsCommandStatus result = AppendItem(field, writer);
    if (result.status != sLxSuccess) SendErrorMessage(result, frame);
  }
  writer.Flush();
}

// Adds one field's item for the present pointers. On any status but success nothing was added, and
// the caller reports the error.
EsCommandStatus CEsBusCommandSet::AppendItem(std::uint8_t field, UpdateWriter& writer) {
  const EsPort& p = m_pointers;
  switch (field) {
    case kErrorStatusField:
      // Reading this field empties it, so a second read has no entries.
      writer.Add(TakeErrorStatusItem());
      return Status(sLxSuccess);
    case kMatrixPointer:
      writer.Add({kMatrixPointer, Low(p.matrix)});
      return Status(sLxSuccess);
    case kLevelPointer:
      writer.Add({kLevelPointer, Low(p.level)});
      return Status(sLxSuccess);
    case kSourcePointer:
      writer.Add({kSourcePointer, High(p.source), Low(p.source)});
      return Status(sLxSuccess);
    case kDestinationPointer:
      writer.Add({kDestinationPointer, High(p.destination), Low(p.destination)});
      return Status(sLxSuccess);
    case kSourceToDestination:
    case kLockedDestinationToSource:
    case kLockedSourceToDestination:
      return AppendRouterItem(field, writer);
    case kSourceName:
    case kDestinationName:
      return AppendNameItem(field, writer);
    default:
      return Status(sLxInvalidArgument, kUnknownInfoField);
  }
}

// Tests the pointers a field depends on before the router is asked: the level for each, then the
// source or the destination. The matrix is not tested here.
EsCommandStatus CEsBusCommandSet::CheckPointers(std::uint8_t field) const {
  EsCommandStatus result = Status(sLxSuccess);
  // The result carries the pointers, so that the error reply can record the refused one.
  result.port = m_pointers;
  const bool source = field == kLockedDestinationToSource || field == kSourceName;
  if (m_pointers.level == kNoLevel) {
    result.status = sLxInvalidLevel;
  } else if (source && m_pointers.source == kNoPort) {
    result.status = sLxInvalidSrc;
  } else if (!source && m_pointers.destination == kNoPort) {
    result.status = sLxInvalidDst;
  }
  return result;
}

EsCommandStatus CEsBusCommandSet::AppendRouterItem(std::uint8_t field, UpdateWriter& writer) {
  const EsCommandStatus checked = CheckPointers(field);
  if (checked.status != sLxSuccess) return checked;
  EsCommandStatus result;
  if (field == kSourceToDestination) {
    result = m_router.Tally(m_pointers);
    // A destination without a source (free, unknown, its router offline) is told as such.
    const bool noSource =
        result.status == sLxUnknownPortStatus || result.status == sLxFreeSrc || result.status == sLxRouterOffline;
    // Any other failure goes back to the caller as an error and adds no item.
    if (result.status != sLxSuccess && result.status != sLxMCPortSlavePointToPoint && !noSource) return result;
    writer.Add(SourceToDestinationItem(result));
  } else if (field == kLockedDestinationToSource) {
    result = m_router.GetSourceLock(m_pointers);
    // For locks an offline router is an error, whereas the crosspoint above is then told as having
    // no source.
    if (result.status != sLxSuccess) return result;
    writer.Add(LockedDestinationToSourceItem(result));
  } else {
    result = m_router.GetDestinationLock(m_pointers);
    if (result.status != sLxSuccess) return result;
    writer.Add(LockedSourceToDestinationItem(result));
  }
  // Not the router's own status: after a destination without a source was told as an item, that
  // status would bring an error reply as well.
  return Status(sLxSuccess);
}

EsCommandStatus CEsBusCommandSet::AppendNameItem(std::uint8_t field, UpdateWriter& writer) {
  const EsCommandStatus checked = CheckPointers(field);
  if (checked.status != sLxSuccess) return checked;
  const bool destination = field == kDestinationName;
  const std::int32_t port = destination ? m_pointers.destination : m_pointers.source;
  Bytes item{field, Low(m_pointers.matrix), Low(m_pointers.level), High(port), Low(port)};
  // A port without a name is told with length 0, not as an error.
  std::string name = m_router.DeviceName(m_pointers, destination).value_or("");
  // A name longer than a frame holds is cut to what fits.
  name.resize(std::min(name.size(), kMaxItem - item.size() - 2));
  // The length is taken after the cut, so it matches the bytes that follow.
  item.insert(item.end(), {High(static_cast<std::int32_t>(name.size())), Low(static_cast<std::int32_t>(name.size()))});
  item.insert(item.end(), name.begin(), name.end());
  writer.Add(item);
  return Status(sLxSuccess);
}

// A request that is too short or has an unknown code is ignored without a reply.
void CEsBusCommandSet::Extension(const Frame& frame) {
  if (!Holds(frame, 2)) return;
  switch (frame[3]) {
    case 0x03:
      // The controller asks which keywords are supported with 0x03 and is answered with 0x04; 0x05
      // and 0x06 do the same for information fields.
      return Poll(frame, 0x04, kSupportedKeywords);
    case 0x05:
      return Poll(frame, 0x06, kSupportedInfoFields);
    case 0x07:
      return FunctionUpdate(frame);
    case 0x09:
      return Mute();
    default:
      return;
  }
}

// Returns those of the asked values that are supported: for keywords 0x22, 0x24, 0x40 the reply
// lists 0x22 and 0x40. It goes out even when the list is empty.
void CEsBusCommandSet::Poll(const Frame& frame, std::uint8_t replyCode, const std::set<std::uint8_t>& supported) {
  EsFrameRecord record;
  record.Append({lx::esbus::kStx, 0x00, kExtension, replyCode, kOpen});
  for (const std::uint8_t value : ListedValues(frame, 4)) {
    // The reply is a single frame, so a value that no longer fits is left out.
    if (supported.count(value) != 0 && record.Fits(1, kTrailer)) record.Append({value});
  }
  record.Append({kClose});
  Finish(record);
  Send(record);
}

// Names the router's watch behind a field. The pointers, the error status and the names have none,
// as the router does not report their changes.
std::optional<EsWatch> CEsBusCommandSet::WatchOf(std::uint8_t field) const {
  switch (field) {
    case kSourceToDestination:
      return EsWatch::kCrosspoint;
    case kLockedDestinationToSource:
      return EsWatch::kSourceLock;
    case kLockedSourceToDestination:
      return EsWatch::kDestinationLock;
    default:
      return std::nullopt;
  }
}

// Switches updates on for the listed fields. Those from the error status to the destination
// pointer are kept in m_updates, those with a watch are registered with the router for the port
// the pointers name now. A later preset does not move a watch.
void CEsBusCommandSet::FunctionUpdate(const Frame& frame) {
  UpdateWriter writer(m_send);
  for (const std::uint8_t field : ListedValues(frame, 4)) {
    EsCommandStatus result = Status(sLxSuccess);
    if (field >= kErrorStatusField && field <= kDestinationPointer) {
      // Only the first request sends the current value; asking again for a field already on sends
      // nothing.
      if (m_updates.insert(field).second) result = AppendItem(field, writer);
    } else if (const std::optional<EsWatch> watch = WatchOf(field)) {
      result = CheckPointers(field);
      if (result.status == sLxSuccess) result = m_router.RegisterNotify(m_pointers, *watch);
      // The state is sent only once the watch is registered, and unlike the pointer fields it is
      // sent at each request.
      if (result.status == sLxSuccess) result = AppendItem(field, writer);
    } else {
      result = Status(sLxInvalidArgument, kUnknownInfoField);
    }
    if (result.status != sLxSuccess) SendErrorMessage(result, frame);
  }
  writer.Flush();
}

// Ends the updates of one field. The watch is looked up by the pointers as they stand now, so they
// must name the port it was registered for.
void CEsBusCommandSet::SpecificMute(const Frame& frame) {
  if (!Holds(frame, 2)) return;
  const std::uint8_t field = frame[3];
  // Does nothing for a field that was not on, so no check is needed.
  m_updates.erase(field);
  const std::optional<EsWatch> watch = WatchOf(field);
  if (!watch) return;
  EsCommandStatus result = CheckPointers(field);
  if (result.status == sLxSuccess) result = m_router.UnregisterNotify(m_pointers, *watch);
  if (result.status != sLxSuccess) SendErrorMessage(result, frame);
}

// Ends all updates at once, both the fields kept here and the router's watches, whatever the
// pointers are.
void CEsBusCommandSet::Mute() {
  m_updates.clear();
  const LxStatus status = m_router.CancelNotify();
  if (status != sLxSuccess && m_log) m_log->LogStatus(llmLxErrors, status, "CLxExItfProtocolEsBase::Mute", "");
}

// Sends the error code and an echo of the request. A refused value is first put in the
// error-status field, so with updates on for that field its update frame goes out before the error
// reply.
void CEsBusCommandSet::SendErrorMessage(const EsCommandStatus& result, const Frame& request) {
  std::uint8_t code = kFailedCode;
  switch (result.status) {
    case sLxInvalidArgument:
      code = static_cast<std::uint8_t>(result.esErrorCode);
      break;
    case sLxInvalidSrc:
      FillErrorStatus(result.port.source);
      code = kInvalidValueCode;
      break;
    case sLxInvalidDst:
      FillErrorStatus(result.port.destination);
      code = kInvalidValueCode;
      break;
    case sLxInvalidLevel:
      FillErrorStatus(result.port.level);
      code = kInvalidValueCode;
      break;
    case sLxInvalidRouter:
      FillErrorStatus(result.port.matrix);
      code = kInvalidValueCode;
      break;
    case sLxRouterOffline:
      if (m_log && m_log->IsLevelEnabled(llmLxErrors)) {
        std::ostringstream line;
        line << "Router Offline. Command is : " << std::hex;
        // The whole frame is count + 3 bytes, for STX, the count and the checksum: count 7 makes
        // 10.
        for (std::size_t i = 0; i < request[1] + 3u; ++i) line << ' ' << static_cast<int>(request[i]);
        m_log->Log(llmLxErrors, line.str());
      }
      break;
    default:
      break;
  }
  // A request with count 250 has 253 bytes and is echoed with 245; the length byte in the reply
  // gives the echoed number.
  const std::size_t echoed = std::min<std::size_t>(request[1] + 3u, kMaxEcho);
  Bytes data{kErrorReply, code, static_cast<std::uint8_t>(echoed)};
  data.insert(data.end(), request.begin(), request.begin() + static_cast<std::ptrdiff_t>(echoed));
  const Bytes frame = lx::esbus::BuildFrame(data);
  EsFrameRecord record;
  record.Append(frame.data(), frame.size());
  Send(record);
}

// Keeps the low byte of a refused value, 0x2C for port 300, until the controller reads the field.
// When the list is full the old entries stay and the new one is counted as lost.
void CEsBusCommandSet::FillErrorStatus(std::int32_t value) {
  if (m_errorValues.size() < kMaxErrorEntries) {
    // Logs the 1st, 100th, 200th and so on, so that a controller that never reads the field does
    // not flood the log.
    m_errorValues.push_back(Low(value));
  } else if (++m_errorEntriesLost == 1 || m_errorEntriesLost % 100 == 0) {
    Log(llmLxWarnings, "The error-status field is full: " + std::to_string(m_errorEntriesLost) +
                           " entries not kept since the controller last read it.");
  }
  // With updates on, this sends the list and thereby empties it.
  SendUpdateIfOn(kErrorStatusField);
}

// The number of entries, then a pair for each: values 0x2C and 0xFF give the field, 2, 0x04, 0x2C,
// 0x04, 0xFF. Taking them also restarts the count of lost entries.
Bytes CEsBusCommandSet::TakeErrorStatusItem() {
  Bytes item{kErrorStatusField, static_cast<std::uint8_t>(m_errorValues.size())};
  for (const std::uint8_t value : m_errorValues) item.insert(item.end(), {kErrorEntryKind, value});
  m_errorValues.clear();
  m_errorEntriesLost = 0;
  return item;
}

// All changes share one writer, so many fit in a frame; an empty list sends nothing.
void CEsBusCommandSet::SendItems(const std::vector<EsCommandStatus>& changes, Bytes (*item)(const EsCommandStatus&)) {
  UpdateWriter writer(m_send);
  for (const EsCommandStatus& change : changes) writer.Add(item(change));
  writer.Flush();
}

void CEsBusCommandSet::NotifyXpt(const std::vector<EsCommandStatus>& changes) {
  SendItems(changes, SourceToDestinationItem);
}

void CEsBusCommandSet::NotifySrcLPR(const std::vector<EsCommandStatus>& changes) {
  SendItems(changes, LockedDestinationToSourceItem);
}

// Takes its own copy of the changes, because it fills in their sources.
void CEsBusCommandSet::NotifyDstLPR(std::vector<EsCommandStatus> changes) {
  for (EsCommandStatus& change : changes) {
    // The item names the locked destination's source.
    const EsCommandStatus tally = m_router.Tally(change.port);
    // When the tally fails, the entry keeps the source it came with and the lock is told all the
    // same.
    if (tally.status == sLxSuccess) change.port.source = tally.port.source;
  }
  SendItems(changes, LockedSourceToDestinationItem);
}

}  // namespace lx::esitf
