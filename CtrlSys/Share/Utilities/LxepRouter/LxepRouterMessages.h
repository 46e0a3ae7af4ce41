// The LXEP router message set: request and reply codes, the records that travel in them, the
// per-request limits, the request bodies, and the decoders of the replies a router sends.
// Replies are outside input: every decoder checks counts and echoes against the words that
// arrived and never reads past them. Words are in host order here; the connection converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lx::lxeprtr {

enum class Request : std::uint32_t {
#define LXEP_ROUTER_REQUEST(name, code, reply) name = code,
#include "Utilities/LxepRouter/LxepRouterCodes.def"
#undef LXEP_ROUTER_REQUEST
};

// The normal reply code of a request.
std::uint32_t ReplyCode(Request request);

inline constexpr std::uint16_t kDefaultRouterPort = 5194;
inline constexpr std::uint32_t kRouterSourceId = 12;

// Requests per message (what an 8192-byte message holds).
inline constexpr std::size_t kMaxXptStatusPerRequest = 1017;
inline constexpr std::size_t kMaxXptStatusOldPerRequest = 2035;
inline constexpr std::size_t kMaxStatusBlockPerRequest = 509;
inline constexpr std::size_t kMaxTakesPerRequest = 510;
inline constexpr std::size_t kMaxLprsPerRequest = 510;
inline constexpr std::size_t kMaxPartitionEntries = 255;
inline constexpr std::size_t kMaxChangeRecords = 407;

// The record form word of the status block and change requests.
inline constexpr std::uint32_t kFourWordRecordForm = 2;
// The marker of a take list of which some take failed.
inline constexpr std::uint32_t kSomeTakeFailed = 0x80;
// Router codes the message set itself looks at.
inline constexpr std::uint32_t kCodeDone = 0;
inline constexpr std::uint32_t kCodeCommandNotSupported = 8;

// One level of the partition information.
struct PartitionEntry {
  std::uint32_t level = 0, signalType = 0;
  std::uint32_t firstInput = 0, lastInput = 0, ctrlrFirstInput = 0;
  std::uint32_t firstOutput = 0, lastOutput = 0, ctrlrFirstOutput = 0;
  bool operator==(const PartitionEntry&) const = default;
};

// One output of a status read: the router's code and the input routed to it.
struct XptStatus {
  std::uint32_t status = 0, input = 0;
  bool operator==(const XptStatus&) const = default;
};

// One output of the status block: code, input, lock/protect code (1 locked, 2 protected,
// other free), the user owning the lock or protect.
struct StatusBlockEntry {
  std::uint32_t status = 0, input = 0, lockCode = 0, userId = 0;
  bool operator==(const StatusBlockEntry&) const = default;
};

// One changed output of the change list.
struct ChangeRecord {
  std::uint32_t status = 0, output = 0, input = 0, lockCode = 0, userId = 0;
  bool operator==(const ChangeRecord&) const = default;
};

// A take in wire order: level, the user of the take, input, output.
struct TakeRecord {
  std::uint32_t level = 0, userId = 0, input = 0, output = 0;
};

// A lock/protect record in wire order: level, port, state, user.
struct LprRecord {
  std::uint32_t level = 0, port = 0, state = 0, userId = 0;
};

// A machine-control take: user, first port, second port, broadcast flag.
struct McTakeRecord {
  std::uint32_t userId = 0, firstPort = 0, secondPort = 0, broadcast = 0;
};

// A port whose state a machine-control take changed.
struct ChangedPort {
  std::uint32_t port = 0, status = 0;
  bool operator==(const ChangedPort&) const = default;
};

// Request bodies (the words after the header).
std::vector<std::uint32_t> RangeBody(std::uint32_t level, std::uint32_t first,
                                     std::uint32_t count);
std::vector<std::uint32_t> StatusBlockBody(std::uint32_t level, std::uint32_t first,
                                           std::uint32_t count);
std::vector<std::uint32_t> ChangesBody(std::uint32_t level);
std::vector<std::uint32_t> TakeBody(std::span<const TakeRecord> takes);
std::vector<std::uint32_t> LprBody(std::span<const LprRecord> records);
std::vector<std::uint32_t> ChopBody(std::uint32_t userId, std::uint32_t level,
                                    std::uint32_t input1, std::uint32_t input2,
                                    std::uint32_t output, std::uint32_t interval);
std::vector<std::uint32_t> McTakeBody(std::uint32_t level, std::span<const McTakeRecord> takes);
// The (selector, state) words of standby-control forms 0 to 3; false for any other form.
bool StandbyBody(int form, std::vector<std::uint32_t>& body);

// Reply decoders. `reply` is the whole reply (header included) in host order, cut to its
// length. Each answers true when the reply is well formed; a false leaves the outputs as they
// were, except where said.
bool DecodePartition(std::span<const std::uint32_t> reply, std::vector<PartitionEntry>& entries);
// `count` entries of (status, input) from word 8; statuses are left as the router sent them.
bool DecodeXptStatus(std::span<const std::uint32_t> reply, std::size_t count,
                     std::vector<XptStatus>& out);
// `count` inputs from word 8.
bool DecodeXptStatusOld(std::span<const std::uint32_t> reply, std::size_t count,
                        std::vector<std::uint32_t>& inputs);
// Words 5 to 8 must echo the form, level, first output and count.
bool DecodeStatusBlock(std::span<const std::uint32_t> reply, std::uint32_t level,
                       std::uint32_t first, std::uint32_t count,
                       std::vector<StatusBlockEntry>& out);
// A reply of another form or level is a reply without changes (true, nothing added).
bool DecodeChanges(std::span<const std::uint32_t> reply, std::uint32_t level,
                   std::vector<ChangeRecord>& out);
// Word 5 must equal the takes sent; their result codes follow.
bool DecodeTakeResults(std::span<const std::uint32_t> reply, std::size_t sent,
                       std::vector<std::uint32_t>& results);
// Word 5 the overall code, word 6 must equal the records sent, their result codes follow.
bool DecodeLprResults(std::span<const std::uint32_t> reply, std::size_t sent,
                      std::uint32_t& overall, std::vector<std::uint32_t>& results);
// Word 5 must be 0; `sent` result codes from word 8, then the changed-port count and pairs.
bool DecodeMcTake(std::span<const std::uint32_t> reply, std::size_t sent,
                  std::vector<std::uint32_t>& results, std::vector<ChangedPort>& changed);

}  // namespace lx::lxeprtr
