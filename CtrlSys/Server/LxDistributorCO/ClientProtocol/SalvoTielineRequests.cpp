// Salvo, previous-source and tieline requests: Salvo, PreviousSource, ReservePaths,
// GetTielineStatus, TielineRegister and TielineUnregister.
#include "EECPRequestHandlers.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/Component/MethodTrace.h"

namespace lx::eecp::server {

void AnswerDestinationQuery(CEECPProtocol& connection, Word32 replyCode, const std::vector<LxDevIDAndVLID>& dsts,
                            bool previous);

namespace {

using lx::lxep::LxepMessage;
// Also the answer to a request that lists no paths, which never reaches the manager.
constexpr std::uint32_t kStatusNoPath = 21;

// Keeps the bits and reads them as signed, so a wire word of 0xFFFFFFFF becomes -1.
std::int32_t Int(Word32 w) { return static_cast<std::int32_t>(w); }

}  // namespace

// Runs the salvo through the distributor's device control interface. A missing interface is
// answered with an error reply; once the call is made, a failure travels as the status word of an
// ordinary SalvoReply.
void ParseSalvo(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseSalvoMsg");
  const auto request = CEECPProtocol::Decode<SalvoRequest>(message);
  ComPtr<ILxDevControl2Itf> control = connection.MakeDevControl2Itf();
  if (!control) return connection.AnswerError(kStatusInternal);
  connection.Log(llmLxTransactions, "TCP/IP interface from %s executing salvo id=%d", connection.RemoteAddressText().c_str(),
                 Int(request.words[1]));
  // Starts as success, so a call that succeeds without writing a status is answered as success. A
  // failed HRESULT replaces whatever status was written.
  LxStatus status = sLxSuccess;
  if (FAILED(control->ExecuteSalvo(Int(request.words[0]), lxbTrue, Int(request.words[1]), nullptr, &status))) status = sLxFailed;
  SalvoReply reply;
  reply.words[0] = LxStatusToEECPStatus(status);
  connection.Answer(ReplyCode(kSalvo), reply);
}

// Turns the request's pairs into a destination list, keeping their order and any duplicates, and
// leaves the reply to AnswerDestinationQuery, whose last argument selects the previous source.
void ParsePreviousSource(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParsePreviousSourceMsg");
  const auto request = CEECPProtocol::Decode<PreviousSourceRequest>(message);
  std::vector<LxDevIDAndVLID> dsts;
  for (const IdPair& pair : request.items) {
    connection.Log(llmLxDebug, "TCP/IP interface from %s requesting previous source status for level=%d on device=%d.",
                   connection.RemoteAddressText().c_str(), Int(pair.sub), Int(pair.id));
    dsts.push_back({Int(pair.id), Int(pair.sub)});
  }
  AnswerDestinationQuery(connection, ReplyCode(kPreviousSource), dsts, true);
}

// Without a tieline manager in the process no path can be reserved: status 21, as for a
// reservation that fails.
void ParseReservePaths(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseReservePaths");
  const auto request = CEECPProtocol::Decode<ReservePathsRequest>(message);
  CLxTielineManagerItf* manager = connection.Services().tielines;
  if (manager == nullptr || request.items.empty()) return connection.AnswerError(kStatusNoPath);
  // Read once before the loop, so all paths of one request carry the same causality number.
  const std::int32_t causality = static_cast<std::int32_t>(GetTickCount());
  std::vector<LxTielinePathRequest> paths;
  for (const WordArray6& record : request.items) {
    LxTielinePathRequest path;
    path.words[0] = Int(request.head[0]);
    path.words[1] = 0;
    path.words[2] = causality;
    // Words 0 to 2 are set above, so the record starts at word 3: record[0] goes to words[3],
    // record[1] to words[4].
    for (std::size_t i = 0; i < record.size(); ++i) path.words[3 + i] = Int(record[i]);
    paths.push_back(path);
  }
  std::vector<LxTielineReservation> hops;
  if (manager->ReservePaths(paths, hops) != sLxSuccess) return connection.AnswerError(kStatusNoPath);
  ReservePathsReply reply;
  // One reply item per hop, in the manager's order; the number of items need not match the number
  // of paths asked for.
  for (const LxTielineReservation& hop : hops) {
    WordArray5 words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<Word32>(hop.words[i]);
    reply.items.push_back(words);
  }
  connection.Answer(ReplyCode(kReservePaths), reply);
}

// Answers one window of the tieline list: at most words[1] entries from index words[0]. With 10
// tielines, start 8 and max 5 return entries 8 and 9. A start past the end gives a reply without
// items.
void ParseGetTielineStatus(CEECPProtocol& connection, const LxepMessage& message) {
  lx::MethodTrace trace(connection.LogManager(), "CEECPProtocol::ParseGetTielineStatus");
  const auto request = CEECPProtocol::Decode<GetTielineStatusRequest>(message);
  CLxTielineManagerItf* manager = connection.Services().tielines;
  std::vector<LxTielineStatus> list;
  if (manager == nullptr || manager->GetTielineStatus(list) != sLxSuccess) {
    // With no manager or a failed query the client gets the normal reply code with nothing
    // appended, not an error reply.
    connection.InitReplyHeader(ReplyCode(kGetTielineStatus));
    return connection.SendReply();
  }
  const std::int32_t start = Int(request.words[0]);
  const std::int32_t max = Int(request.words[1]);
  GetTielineStatusReply reply;
  // Echoes the start as it was sent, even when a negative one is raised to 0 for the loop.
  reply.head[0] = request.words[0];
  // `max > 0` has to be tested before the cast to size_t, where -1 would become a huge limit. The
  // 64-bit index compares with the list size without a signed/unsigned mix.
  for (std::int64_t i = std::max(start, 0); max > 0 && i < static_cast<std::int64_t>(list.size()) &&
                                           reply.items.size() < static_cast<std::size_t>(max);
       ++i) {
    TielineState state;
    state.name = list[static_cast<std::size_t>(i)].name;
    for (std::size_t w = 0; w < state.words.size(); ++w) state.words[w] = static_cast<Word32>(list[static_cast<std::size_t>(i)].words[w]);
    reply.items.push_back(state);
  }
  connection.Answer(ReplyCode(kGetTielineStatus), reply);
}

// Subscribes the connection itself, by address; ParseTielineUnregister passes the same address to
// withdraw it. The acknowledgement is sent even without a manager, so it does not prove that a
// subscription exists.
void ParseTielineRegister(CEECPProtocol& connection, const LxepMessage&) {
  if (CLxTielineManagerItf* manager = connection.Services().tielines) manager->RegisterTielineChangeSubscriber(&connection);
  connection.AnswerAck();
}

void ParseTielineUnregister(CEECPProtocol& connection, const LxepMessage&) {
  if (CLxTielineManagerItf* manager = connection.Services().tielines) manager->UnregisterTielineChangeSubscriber(&connection);
  connection.AnswerAck();
}

}  // namespace lx::eecp::server
