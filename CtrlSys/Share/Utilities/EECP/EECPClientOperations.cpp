// The client's operations: how each interface method fills its request and reads its reply.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "Utilities/EECP/EECPMessages.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "Utilities/EECP/EECPStatus.h"

using namespace lx::eecp;

namespace {

// Items per frame for the calls that split a long list. Their loops step by these sizes and the
// last frame takes the rest, so 300 device registrations go as 256 and 44.
constexpr std::size_t kRegisterFrame = 256;
constexpr std::size_t kRtrRegisterFrame = 10920;
constexpr std::size_t kRtrLprFrame = 10919;
constexpr std::size_t kXptOutputsFrame = 256;
constexpr std::size_t kXptLprGroup = 128;
// Entries asked for per request in the paged queries. A page with fewer entries than this ends the
// loop, so the request and the test must use the same number.
constexpr std::uint32_t kPage = 100;

LxStatus Translate(std::uint32_t code) { return EECPStatusToLxStatus(code); }

// The statuses of items offset..offset+count of a list call. Each item the reply answers has its
// own status and every other one fails: a reply short of items answers sLxPartialSuccess, like
// one with a failed item; without a reply every item and the call fail with `whyNot`.
template <class Reply>
LxStatus AnswerItems(const std::optional<Reply>& reply, LxStatus whyNot, std::size_t offset, std::size_t count,
                     std::vector<LxStatus>& out) {
  // The vector only grows here and entries outside this range are left alone, so the frames of a
  // split list can fill one vector in turn. A caller that reuses a longer vector must size it
  // first.
  if (out.size() < offset + count) out.resize(offset + count, sLxFailed);
  if (!reply) {
    // No reply means that no item has a status of its own, so all of the range gets the same
    // reason.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(offset),
              out.begin() + static_cast<std::ptrdiff_t>(offset + count), whyNot);
    return whyNot;
  }
  // One failed item is enough for sLxPartialSuccess, and so is a failure of all of them. With
  // three items asked and two successes in the reply, the third becomes sLxFailed and the call
  // partial.
  LxStatus overall = sLxSuccess;
  for (std::size_t i = 0; i < count; ++i) {
    // Statuses are matched by position, and any the reply holds beyond `count` are ignored.
    out[offset + i] = i < reply->items.size() ? Translate(reply->items[i]) : sLxFailed;
    if (out[offset + i] != sLxSuccess) overall = sLxPartialSuccess;
  }
  return overall;
}

// One frame of a registration: its items' statuses decide, a refused or unanswered item (or
// frame) leaves `overall` failed with the controller's reason.
template <class Reply, class Request>
void RegistrationFrame(CEECPProtocolClient& client, const Request& request, LxStatus& overall) {
  // The reason reported when there is no reply and Ask has put no other one here.
  LxStatus whyNot = sLxUnknownSWError;
  const auto reply = client.Ask<Reply>(request, whyNot);
  std::vector<LxStatus> items(request.items.size(), sLxFailed);
  const LxStatus frame = AnswerItems(reply, whyNot, 0, items.size(), items);
  // The first failure stays: a later good frame does not clear it and a later bad one does not
  // replace it. The request has been sent by then, so the remaining frames still register their
  // items.
  if (frame == sLxSuccess || overall != sLxSuccess) return;
  // A partial frame is reported by its first refused item's own status, which says more than
  // sLxPartialSuccess. The fallback to `frame` is for a request without items that got no reply.
  const auto refused = std::find_if(items.begin(), items.end(), [](LxStatus s) { return s != sLxSuccess; });
  overall = refused != items.end() ? *refused : frame;
}

// IDs are signed in the interface and unsigned on the wire. The two casts undo each other, so -1
// goes out as 0xFFFFFFFF and comes back as -1.
Word32 W(std::int32_t v) { return static_cast<Word32>(v); }
std::int32_t I(Word32 v) { return static_cast<std::int32_t>(v); }

// Builds the flag word of a device take. Free source, chop and the machine-control flags exclude
// one another in that order, so chop with machine-control flag 2 sends kTakeChop alone. Only the
// automatic bit can stand beside chop or a machine-control flag.
Word32 TakeFlags(LxTakeMode mode, const LxTakeFlags& f) {
  Word32 flags = mode == tmLxAutomatic ? kTakeAutomatic : 0;
  if (mode == tmLxFreeSrc) flags |= kTakeFreeSource;
  else if (f.cChop == 1) flags |= kTakeChop;
  else if (f.cMCRouterFlag == 1) flags |= kTakeMCFlag1;
  else if (f.cMCRouterFlag == 2) flags |= kTakeMCFlag2;
  return flags;
}


// A router take's word: the mode, the machine-control flag and chop each in a byte of its own
// (a router take has no free-source form), the sync flag in a bit the server does not read.
Word32 RouterTakeFlags(LxTakeMode mode, const LxTakeFlags& f) {
  // A mode other than automatic sets no bit here, free source included.
  Word32 flags = mode == tmLxAutomatic ? kTakeAutomatic : 0;
  if (f.cMCRouterFlag == 1) flags |= kTakeMCFlag1;
  else if (f.cMCRouterFlag == 2) flags |= kTakeMCFlag2;
  // Not an else branch as in TakeFlags: chop with machine-control flag 2 sends both kTakeChop and
  // kTakeMCFlag2.
  if (f.cChop == 1) flags |= kTakeChop;
  if (f.cSyncTakeFlag == 1) flags |= kTakeSync1;
  else if (f.cSyncTakeFlag == 2) flags |= kTakeSync2;
  return flags;
}

// Any direction other than ddLxSource counts as a destination and gives 0.
Word32 DirectionCode(LxDevDirection d) { return d == ddLxSource ? 1 : 0; }

// Lock/protect query results by position; an entry the reply does not confirm reports that its
// state is unknown rather than "released".
template <class Req, class Key>
void FillLprInfo(const std::vector<Req>& requests, const std::vector<LprEntry>& entries,
                 std::vector<LxLPRInfo>& info, Key key) {
  // One result per request, whatever the length of the reply, so the caller can index both lists
  // alike.
  info.resize(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    LxLPRInfo& out = info[i];
    auto [id, sub] = key(requests[i]);
    // The entry must stand at the request's position and also name the same ID and sub-ID. If A, B
    // and C are asked and the reply holds A and C, then B meets C's entry and C finds none, so
    // both are reported as unknown and neither gets the other's state.
    if (i < entries.size() && entries[i].id == id && entries[i].sub == sub) {
      out.oLPR.eState = LprStateFromCode(entries[i].state);
      out.oLPR.lUserID = I(entries[i].userId);
      out.eVLStatus = sLxSuccess;
    } else {
      // The released state is only a filler here; callers have to look at eVLStatus before they
      // use it.
      out.oLPR.eState = lprLxRelease;
      out.oLPR.lUserID = 0;
      out.eVLStatus = sLxUnknownPortStatus;
    }
  }
}

}  // namespace

// ---- ILxDevControl2Itf -----------------------------------------------------------------------------

HRESULT CEECPProtocolClient::TakeByMode(std::int32_t lUserID, std::int32_t lDstDevID,
                                        LxBoolean eAllowTielines,
                                        const std::vector<LxDevTakeData2>& poTakeData,
                                        std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // The device, router and notification calls share this convention: the HRESULT tells of bad
  // pointers or a missing implementation, while the outcome of the operation goes into *peStatus.
  // An empty list returns S_OK without sending a frame or writing any output.
  if (peTakeStatus == nullptr || peStatus == nullptr) return E_POINTER;
  if (poTakeData.empty()) return S_OK;
  DevTakeRequest req;
  // The user and the destination device apply to the whole frame; the items carry just the
  // destination's level, the source and the flags.
  req.head = {W(lUserID), W(lDstDevID)};
  for (const LxDevTakeData2& t : poTakeData) {
    Word32 flags = TakeFlags(t.eTakeMode, t.oTakeFlags);
    // Only an explicit lxbFalse forbids tielines; any other value leaves them allowed.
    if (eAllowTielines == lxbFalse) flags |= kTakeNoTielines;
    req.items.push_back({W(t.lDstVLID), W(t.lSrcDevID), W(t.lSrcVLID), flags});
  }
  LxStatus whyNot = sLxUnknownSWError;
  const auto reply = Ask<DevTakeReply>(req, whyNot);
  // Sets the vector to exactly one entry per item. AnswerItems alone would keep the tail of a
  // longer vector left from an earlier call.
  peTakeStatus->assign(poTakeData.size(), sLxFailed);
  *peStatus = AnswerItems(reply, whyNot, 0, poTakeData.size(), *peTakeStatus);
  return S_OK;
}

HRESULT CEECPProtocolClient::SetLockProtect(std::int32_t lUserID,
                                            const std::vector<LxLPRSetData>& poLPRData,
                                            std::vector<LxStatus>* peSetLPRStatus,
                                            LxStatus* peStatus) {
  if (peSetLPRStatus == nullptr || peStatus == nullptr) return E_POINTER;
  if (poLPRData.empty()) return S_OK;
  // The direction has no word of its own in the items: LprOperationCode folds it into the
  // operation code, so a source and a destination are told apart by that code.
  SetDevLPRRequest req;
  req.head = {W(lUserID)};
  for (const LxLPRSetData& d : poLPRData)
    req.items.push_back({LprOperationCode(W(d.eOperation), d.eDirection == ddLxSource),
                         W(d.lDevID), W(d.lVLID)});
  LxStatus whyNot = sLxUnknownSWError;
  const auto reply = Ask<SetDevLPRReply>(req, whyNot);
  // Sized afresh for the same reason as in TakeByMode, since AnswerItems never shortens the
  // vector.
  peSetLPRStatus->assign(poLPRData.size(), sLxFailed);
  *peStatus = AnswerItems(reply, whyNot, 0, poLPRData.size(), *peSetLPRStatus);
  return S_OK;
}

HRESULT CEECPProtocolClient::GetLockProtectInfo(const std::vector<LxLockProtectRequest>& poRequests,
                                                std::vector<LxLPRInfo>* poLPRInfo,
                                                LxStatus* peStatus) {
  if (poLPRInfo == nullptr || peStatus == nullptr) return E_POINTER;
  if (poRequests.empty()) return S_OK;
  // Unlike in SetLockProtect, the direction is a separate word here, and all requests go in a
  // single frame.
  DevLPRStatusRequest req;
  for (const LxLockProtectRequest& r : poRequests)
    req.items.push_back({W(r.lDevID), W(r.lVLID), DirectionCode(r.eDirection)});
  auto reply = Ask<DevLPRStatusReply>(req);
  // Without a reply the caller's results keep their old contents, so they mean nothing unless
  // *peStatus is sLxSuccess.
  if (!reply) {
    *peStatus = sLxUnknownSWError;
    return S_OK;
  }
  // Success from here on says only that the controller answered. Whether a given entry was
  // confirmed is in its own eVLStatus.
  FillLprInfo(poRequests, reply->items, *poLPRInfo,
              [](const LxLockProtectRequest& r) { return std::pair{W(r.lDevID), W(r.lVLID)}; });
  *peStatus = sLxSuccess;
  return S_OK;
}

namespace {
// Follows the same rule as FillLprInfo: an entry counts only at the position of its destination
// and with the same device and level. Otherwise the source is 0, 0 with sLxUnknownPortStatus, and
// one entry missing from the middle of the reply makes the later ones unknown too.
void FillXptInfo(const std::vector<LxDevIDAndVLID>& dsts, const std::vector<DevXptEntry>& entries,
                 std::vector<LxDevDstXPTInfo>& info) {
  info.resize(dsts.size());
  for (std::size_t i = 0; i < dsts.size(); ++i) {
    if (i < entries.size() && I(entries[i].device) == dsts[i].lDevID && I(entries[i].vl) == dsts[i].lVLID)
      info[i] = {I(entries[i].srcDev), I(entries[i].srcVL), Translate(entries[i].status)};
    else
      info[i] = {0, 0, sLxUnknownPortStatus};
  }
}
}  // namespace

namespace {
// The current-source and previous-source queries differ only in their messages.
template <class Request, class Reply, class Client>
HRESULT QueryDstSources(Client& client, const std::vector<LxDevIDAndVLID>& dsts,
                        std::vector<LxDevDstXPTInfo>* info, LxStatus* status) {
  // Both public queries pass their arguments straight through, so these checks are the only ones
  // they have.
  if (info == nullptr || status == nullptr) return E_POINTER;
  if (dsts.empty()) return S_OK;
  Request req;
  for (const LxDevIDAndVLID& d : dsts) req.items.push_back({W(d.lDevID), W(d.lVLID)});
  // The word `template` is required because Client is a template parameter; without it the
  // compiler would read the `<` after Ask as a comparison.
  auto reply = client.template Ask<Reply>(req);
  if (!reply) {
    *status = sLxUnknownSWError;
    return S_OK;
  }
  // The results are resized and written only now, so a query without a reply leaves the caller's
  // vector as it was.
  FillXptInfo(dsts, reply->items, *info);
  *status = sLxSuccess;
  return S_OK;
}
}  // namespace

HRESULT CEECPProtocolClient::GetXPTForDsts(const std::vector<LxDevIDAndVLID>& poDsts,
                                           std::vector<LxDevDstXPTInfo>* poXPTInfo,
                                           LxStatus* peStatus) {
  return QueryDstSources<DevXPTStatusRequest, DevXPTStatusReply>(*this, poDsts, poXPTInfo, peStatus);
}

HRESULT CEECPProtocolClient::GetPreviousXPTInfo(const std::vector<LxDevIDAndVLID>& poDsts,
                                                std::vector<LxDevDstXPTInfo>* poXPTInfo,
                                                LxStatus* peStatus) {
  return QueryDstSources<PreviousSourceRequest, PreviousSourceReply>(*this, poDsts, poXPTInfo,
                                                                      peStatus);
}

HRESULT CEECPProtocolClient::GetXPTAndLPRForDsts(const std::vector<LxDevIDAndVLID>& poDsts,
                                                 std::vector<LxDevDstXPTAndLPRInfo>* poInfo,
                                                 LxStatus* peStatus) {
  // Combines two queries for each group of destinations, first the crosspoints and then the locks.
  // 200 destinations make groups of 128 and 72 and so up to four requests.
  if (poInfo == nullptr || peStatus == nullptr) return E_POINTER;
  if (poDsts.empty()) return S_OK;
  // Sized before the first group so that each group can write its own range. An entry whose group
  // fails keeps what the caller had there, or the default value if it is new.
  poInfo->resize(poDsts.size());
  LxStatus overall = sLxSuccess;
  for (std::size_t start = 0; start < poDsts.size(); start += kXptLprGroup) {
    std::size_t n = std::min(kXptLprGroup, poDsts.size() - start);
    DevXPTStatusRequest xptReq;
    DevLPRStatusRequest lprReq;
    for (std::size_t i = start; i < start + n; ++i) {
      xptReq.items.push_back({W(poDsts[i].lDevID), W(poDsts[i].lVLID)});
      // The last word is the direction, 0 for a destination, as DirectionCode would give.
      lprReq.items.push_back({W(poDsts[i].lDevID), W(poDsts[i].lVLID), 0});
    }
    auto xptReply = Ask<DevXPTStatusReply>(xptReq);
    // The locks are asked for only when the crosspoints were answered. A lock reply therefore
    // implies a crosspoint reply, and the test of lprReply alone covers both dereferences below.
    auto lprReply = xptReply ? Ask<DevLPRStatusReply>(lprReq) : std::nullopt;
    if (!lprReply) {
      // One failed group decides the status of the whole call, and a later good group does not
      // clear it. The loop still goes on, so the other groups get their results.
      overall = sLxUnknownSWError;
      continue;
    }
    const auto& xpt = xptReply->items;
    const auto& lpr = lprReply->items;
    for (std::size_t k = 0; k < n; ++k) {
      LxDevDstXPTAndLPRInfo& out = (*poInfo)[start + k];
      const LxDevIDAndVLID& d = poDsts[start + k];
      // Clears whatever an earlier call left in the entry. The lock request names only
      // destinations, so oSrcLPR keeps the released state set here.
      out = {};
      out.oDstLPR.eState = lprLxRelease;
      out.oSrcLPR.eState = lprLxRelease;
      // The device and level are compared with the request, so a short or shifted reply cannot
      // give a destination another one's source.
      if (k < xpt.size() && I(xpt[k].device) == d.lDevID && I(xpt[k].vl) == d.lVLID) {
        out.lSrcDevID = I(xpt[k].srcDev);
        out.lSrcVLID = I(xpt[k].srcVL);
        out.eDstStatus = Translate(xpt[k].status);
        if (k < lpr.size()) {
          out.oDstLPR.eState = LprStateFromCode(lpr[k].state);
          out.oDstLPR.lUserID = I(lpr[k].userId);
        }
      } else {
        out.eDstStatus = sLxUnknownPortStatus;
      }
    }
  }
  *peStatus = overall;
  return S_OK;
}

HRESULT CEECPProtocolClient::ExecuteSalvo(std::int32_t lUserID, LxBoolean, std::int32_t lSalvoID,
                                          IUnknown* poSalvoClient, LxStatus* peStatus) {
  // Runs the salvo and waits for the reply, then reports the result twice: in *peStatus and, when
  // a client object is given, through its callback. The callback runs on the calling thread before
  // this method returns and is made for a failed salvo too.
  if (peStatus == nullptr) return E_POINTER;
  SalvoRequest req;
  req.words = {W(lUserID), W(lSalvoID)};
  auto reply = Ask<SalvoReply>(req);
  *peStatus = reply ? Translate(reply->words[0]) : sLxFailed;
  void* p = nullptr;
  // The client object may be null or may lack the callback interface. In both cases the callback
  // is left out and the call still returns S_OK.
  if (poSalvoClient && SUCCEEDED(poSalvoClient->QueryInterface(ILxSalvoClient2Itf::kIid, &p))) {
    auto* client = static_cast<ILxSalvoClient2Itf*>(p);
    client->SalvoCompleteCallback(lSalvoID, *peStatus);
    // Gives back the reference that the successful QueryInterface added.
    client->Release();
  }
  return S_OK;
}

// ---- ILxRtrControl4Itf -----------------------------------------------------------------------------

HRESULT CEECPProtocolClient::TakeByMode(std::int32_t lUserID,
                                        const std::vector<LxRtrTakeData2>& poTakeData,
                                        std::vector<LxStatus>* peTakeStatus, LxStatus* peStatus) {
  // The pointers decide first: an empty list with a null pointer still returns E_POINTER, and with
  // both pointers set it returns S_OK and sends nothing.
  if (poTakeData.empty() || peTakeStatus == nullptr || peStatus == nullptr)
    return peTakeStatus && peStatus ? S_OK : E_POINTER;
  RtrTakeRequest req;
  req.head = {W(lUserID)};
  for (const LxRtrTakeData2& t : poTakeData) {
    // The word order differs from the device take: source port, level, destination port, flags.
    // The level stands once because it applies to both ports.
    req.items.push_back({W(t.lSrcPort), W(t.lPhysLevelID), W(t.lDstPort), RouterTakeFlags(t.eTakeMode, t.oTakeFlags)});
  }
  LxStatus whyNot = sLxUnknownSWError;
  const auto reply = Ask<RtrTakeReply>(req, whyNot);
  // Exactly one status per take, also when the caller's vector was longer.
  peTakeStatus->assign(poTakeData.size(), sLxFailed);
  *peStatus = AnswerItems(reply, whyNot, 0, poTakeData.size(), *peTakeStatus);
  return S_OK;
}

HRESULT CEECPProtocolClient::SetLPR(std::int32_t lUserID, const std::vector<LxRtrLPRSetData>& poLPRData,
                                    std::vector<LxStatus>* peSetLPRStatus, LxStatus* peStatus) {
  if (peSetLPRStatus == nullptr || peStatus == nullptr) return E_POINTER;
  if (poLPRData.empty()) return S_OK;
  // Done once for the full list, before the loop. Each frame then fills only its own range, so
  // clearing inside the loop would wipe the statuses of earlier frames.
  peSetLPRStatus->assign(poLPRData.size(), sLxFailed);
  LxStatus overall = sLxSuccess;
  // 12000 items go as frames of 10919 and 1081. An unanswered frame does not stop the loop, so
  // some items may be set while others failed; the item statuses tell which.
  for (std::size_t start = 0; start < poLPRData.size(); start += kRtrLprFrame) {
    std::size_t n = std::min(kRtrLprFrame, poLPRData.size() - start);
    SetRtrLPRRequest req;
    // The head is part of each frame, so the user ID is repeated in all of them.
    req.head = {W(lUserID)};
    for (std::size_t i = start; i < start + n; ++i) {
      const LxRtrLPRSetData& d = poLPRData[i];
      req.items.push_back({LprOperationCode(W(d.eOperation), d.eDirection == ddLxSource),
                           W(d.lPhysLevelID), static_cast<Word32>(d.sPort)});
    }
    LxStatus whyNot = sLxUnknownSWError;
    const auto reply = Ask<SetRtrLPRReply>(req, whyNot);
    // `start` maps the frame's item 0 to its place in the caller's list. Frames that end partial,
    // success, partial give a partial call. An unanswered frame puts its reason in place of
    // either, and later answered frames leave that reason standing.
    const LxStatus frame = AnswerItems(reply, whyNot, start, n, *peSetLPRStatus);
    // The worst frame decides: an unanswered frame over a partial one over success.
    if (!reply || overall == sLxSuccess) overall = frame;
  }
  *peStatus = overall;
  return S_OK;
}

HRESULT CEECPProtocolClient::GetLPRInfo(const std::vector<LxRtrLPRRequest>& poRequests,
                                        std::vector<LxLPRInfo>* poLPRInfo, LxStatus* peStatus) {
  if (poLPRInfo == nullptr || peStatus == nullptr) return E_POINTER;
  if (poRequests.empty()) return S_OK;
  // An item here is level, port and direction, where the device query has device, level and
  // direction. The rest runs alike, including the untouched results when no reply comes.
  RtrLPRStatusRequest req;
  for (const LxRtrLPRRequest& r : poRequests)
    req.items.push_back({W(r.lPhysLevelID), static_cast<Word32>(r.sPort), DirectionCode(r.eDirection)});
  auto reply = Ask<RtrLPRStatusReply>(req);
  if (!reply) {
    *peStatus = sLxUnknownSWError;
    return S_OK;
  }
  FillLprInfo(poRequests, reply->items, *poLPRInfo,
              [](const LxRtrLPRRequest& r) {
                // The port goes through the same cast as in the request. Comparing it in another
                // way could miss a match for a negative port.
                return std::pair{W(r.lPhysLevelID), static_cast<Word32>(r.sPort)};
              });
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CEECPProtocolClient::GetXPTForOutputs(const std::vector<LxRtrPort2>& poOutputs,
                                              std::vector<LxOutputXPT>* poXPTInfo,
                                              LxStatus* peStatus) {
  if (poXPTInfo == nullptr || peStatus == nullptr) return E_POINTER;
  if (poOutputs.empty()) return S_OK;
  // Existing entries survive the resize, which lets an unanswered frame keep the inputs the caller
  // already knew.
  poXPTInfo->resize(poOutputs.size());
  // One answered frame is enough for sLxSuccess, unlike in GetXPTAndLPRForDsts, where one failed
  // group fails the call. With 300 outputs and only the first frame answered, the call succeeds
  // and the last 44 entries carry sLxUnknownSWError.
  bool anyAnswered = false;
  for (std::size_t start = 0; start < poOutputs.size(); start += kXptOutputsFrame) {
    std::size_t n = std::min(kXptOutputsFrame, poOutputs.size() - start);
    RtrXPTStatusRequest req;
    for (std::size_t i = start; i < start + n; ++i)
      req.items.push_back({W(poOutputs[i].lPhysLvlID), W(poOutputs[i].lPort)});
    auto reply = Ask<RtrXPTStatusReply>(req);
    if (!reply) {
      // The inputs stay as they were; their status says that nobody answered for them.
      for (std::size_t k = start; k < start + n; ++k) (*poXPTInfo)[k].eOutputStatus = sLxUnknownSWError;
      continue;
    }
    anyAnswered = true;
    const auto& entries = reply->items;
    for (std::size_t k = 0; k < n; ++k) {
      const LxRtrPort2& p = poOutputs[start + k];
      // Both level and output must agree with the request at this position. An answer that does
      // not fit overwrites the old input with 0, while a missing reply keeps it.
      if (k < entries.size() && I(entries[k].physLevel) == p.lPhysLvlID && I(entries[k].output) == p.lPort)
        (*poXPTInfo)[start + k] = {I(entries[k].input), Translate(entries[k].status)};
      else
        (*poXPTInfo)[start + k] = {0, sLxUnknownPortStatus};
    }
  }
  *peStatus = anyAnswered ? sLxSuccess : sLxUnknownSWError;
  return S_OK;
}

HRESULT CEECPProtocolClient::GetXPTExtendedInfoForOutputs(const std::vector<LxRtrPort2>&,
                                                          std::vector<LxOutputXPTExtendedInfo2>*,
                                                          LxStatus*) {
  // Not offered by this client: the arguments are not looked at and no output is written.
  return E_NOTIMPL;
}

HRESULT CEECPProtocolClient::GetXPTsAndLPRForInput(const LxRtrPort2& oInput,
                                                   std::vector<std::int32_t>* plOutputs, LxLPR* poLPR,
                                                   LxStatus* peStatus) {
  if (plOutputs == nullptr || poLPR == nullptr || peStatus == nullptr) return E_POINTER;
  // Asks in the reverse direction: one input goes out and the reply lists crosspoints, in the same
  // message type that answers GetXPTForOutputs.
  GetOutputsForInputRequest req;
  req.words = {W(oInput.lPhysLvlID), W(oInput.lPort)};
  auto reply = Ask<RtrXPTStatusReply>(req);
  if (!reply) return S_OK;
  // The old list is dropped only when a reply is there. The outputs then follow in the reply's
  // order, and an input that feeds none leaves the list empty.
  plOutputs->clear();
  for (const RtrXptEntry& e : reply->items) plOutputs->push_back(I(e.output));
  *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CEECPProtocolClient::SetLogicalSrcForInputs(const std::vector<LxSetLogicalSrcData3>& poData,
                                                    std::vector<LxStatus>* peInputStatus,
                                                    LxStatus* peStatus) {
  if (peInputStatus == nullptr || peStatus == nullptr) return E_POINTER;
  if (poData.empty()) return S_OK;
  // Each item names the port, its status, its logical source and its logical input. The status is
  // converted to a protocol code by LxStatusToEECPStatus, the opposite direction to Translate.
  SetLogicalSourceRequest req;
  for (const LxSetLogicalSrcData3& d : poData)
    req.items.push_back({W(d.lPhysLevelID), W(d.lInput), LxStatusToEECPStatus(d.eInputPortStatus),
                         W(d.oLogicalSrc.lDevID), W(d.oLogicalSrc.lVLID),
                         W(d.oLogicalInput.lPhysLvlID), W(d.oLogicalInput.lPort)});
  LxStatus whyNot = sLxUnknownSWError;
  const auto reply = Ask<MultiStatusReply>(req, whyNot);
  // One status per input, filled by position from the reply.
  peInputStatus->assign(poData.size(), sLxFailed);
  *peStatus = AnswerItems(reply, whyNot, 0, poData.size(), *peInputStatus);
  return S_OK;
}

HRESULT CEECPProtocolClient::GetLogicalSrcForInputs(const std::vector<LxRtrPort2>&,
                                                    std::vector<LxGetLogicalSrcData3>*, LxStatus*) {
  // As with the extended output query, no request is sent and the outputs stay untouched.
  return E_NOTIMPL;
}

// ---- notification sources --------------------------------------------------------------------------

HRESULT CEECPProtocolClient::DevRegisterNotify(ILxDevNotifySink2Itf* poSink,
                                               const std::vector<DevNotifyRequest>& poRequests,
                                               LxStatus* peStatus) {
  if (poSink == nullptr || peStatus == nullptr) return E_POINTER;
  if (poRequests.empty()) return S_OK;
  {
    std::lock_guard sinks(m_sinkLock);
    // The first sink stays: a registration with another sink does not replace it. It is entered
    // before any request goes out, so that a notification sent right after the controller's answer
    // already finds it.
    if (m_devSink == nullptr) m_devSink = poSink;
  }
  static constexpr Word32 kCodes[] = {2, 1, 0};  // by criteria: source LPR, destination LPR, XPT
  // Registered only when the controller accepted every item of every frame.
  *peStatus = sLxSuccess;
  // 600 requests go as frames of 256, 256 and 88.
  for (std::size_t start = 0; start < poRequests.size(); start += kRegisterFrame) {
    DevRegisterRequest req;
    // The remainder keeps the index inside the table whatever the criteria value is.
    for (std::size_t i = start; i < std::min(poRequests.size(), start + kRegisterFrame); ++i)
      req.items.push_back({kCodes[poRequests[i].eCriteria % 3], W(poRequests[i].lDevID)});
    // The first failure is kept in *peStatus across the frames, so success is left only when none
    // failed.
    RegistrationFrame<DevRegisterReply>(*this, req, *peStatus);
  }
  return S_OK;
}

HRESULT CEECPProtocolClient::DevUnregisterNotify(ILxDevNotifySink2Itf* poSink,
                                                 const std::vector<DevNotifyRequest>& poRequests,
                                                 LxStatus* peStatus) {
  if (poSink == nullptr || peStatus == nullptr) return E_POINTER;
  if (poRequests.empty()) return S_OK;
  // The registration codes plus 4, in the same order: criteria 0 registers with code 2 and
  // unregisters with code 6. A change to one table has to be made in the other as well.
  static constexpr Word32 kCodes[] = {6, 5, 4};
  DevRegisterRequest req;
  for (const DevNotifyRequest& r : poRequests)
    req.items.push_back({kCodes[r.eCriteria % 3], W(r.lDevID)});
  CEECPBuffer reply;
  // Only the outcome of the exchange counts here; item statuses in the reply are not read. The
  // sink stays entered until DevCancelNotify.
  if (Exchange(req, reply)) *peStatus = sLxSuccess;
  return S_OK;
}

// The sink is not called once this has returned (the controller keeps its registrations).
HRESULT CEECPProtocolClient::DevCancelNotify(ILxDevNotifySink2Itf* poSink, LxStatus* peStatus) {
  // Purely local, with no request to the controller. Both pointers may be null here: without a
  // sink there is nothing to forget, and the call still reports success.
  if (poSink != nullptr) ForgetSink(m_devSink, poSink);
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  return S_OK;
}

HRESULT CEECPProtocolClient::RtrPortRegisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                                   const std::vector<LxRtrNotifyRequest2>& poRequests,
                                                   LxStatus* peStatus) {
  if (poSink == nullptr || peStatus == nullptr) return E_POINTER;
  if (poRequests.empty()) return S_OK;
  {
    std::lock_guard sinks(m_sinkLock);
    // As for the device sink, the first one entered stays and later registrations share it.
    if (m_rtrSink == nullptr) m_rtrSink = poSink;
  }
  static constexpr Word32 kCodes[] = {2, 1, 3, 0};  // input LPR, output LPR, input XPT, output XPT
  // Registered only when the controller accepted every item of every frame.
  *peStatus = sLxSuccess;
  // The whole list goes out even when an early frame is refused; the first reason found is the one
  // reported.
  for (std::size_t start = 0; start < poRequests.size(); start += kRtrRegisterFrame) {
    RtrRegisterExRequest req;
    // The table is indexed by the criteria value, not by the protocol code: criteria 2 goes out as
    // code 3 and criteria 3 as code 0.
    for (std::size_t i = start; i < std::min(poRequests.size(), start + kRtrRegisterFrame); ++i)
      req.items.push_back({kCodes[poRequests[i].eCriteria % 4], W(poRequests[i].lPhysLvlID),
                           W(poRequests[i].lPort)});
    RegistrationFrame<RtrRegisterReply>(*this, req, *peStatus);
  }
  return S_OK;
}

HRESULT CEECPProtocolClient::RtrPortUnregisterNotify(ILxRtrPortNotifySink4Itf* poSink,
                                                     const std::vector<LxRtrNotifyRequest2>& poRequests,
                                                     LxStatus* peStatus) {
  if (poSink == nullptr || peStatus == nullptr) return E_POINTER;
  if (poRequests.empty()) return S_OK;
  for (std::size_t start = 0; start < poRequests.size(); start += kRtrRegisterFrame) {
    // Unregistering uses a different message type from registering, and its codes come from the
    // choice below, not from a table.
    RtrRegisterRequest req;
    for (std::size_t i = start; i < std::min(poRequests.size(), start + kRtrRegisterFrame); ++i) {
      const LxRtrNotifyRequest2& r = poRequests[i];
      // Only the side of the port matters here. The LPR and crosspoint criteria of an input both
      // send code 4, and those of an output both send code 5.
      bool input = r.eCriteria == rncLxInputLPR || r.eCriteria == rncLxInputXPT;
      req.items.push_back({input ? 4u : 5u, W(r.lPhysLvlID), W(r.lPort)});
    }
    CEECPBuffer reply;
    if (Exchange(req, reply)) *peStatus = sLxSuccess;
  }
  return S_OK;
}

HRESULT CEECPProtocolClient::RtrPortCancelNotify(ILxRtrPortNotifySink4Itf* poSink, LxStatus* peStatus) {
  // Works like DevCancelNotify for the router sink: local only, with either pointer allowed to be
  // null.
  if (poSink != nullptr) ForgetSink(m_rtrSink, poSink);
  if (peStatus != nullptr) *peStatus = sLxSuccess;
  return S_OK;
}

// ---- tieline manager ---------------------------------------------------------------------------------

LxStatus CEECPProtocolClient::ReservePaths(const std::vector<LxTielinePathRequest>& paths,
                                           std::vector<LxTielineReservation>& results) {
  // Must come before the head is filled, which reads the first path. An empty list is a failure
  // here, where most of the list calls accept it.
  if (paths.empty()) return sLxFailed;
  ReservePathsRequest req;
  // The head comes from the first path alone, so the paths of one call are expected to share that
  // word.
  req.head = {W(paths[0].words[0])};
  for (const LxTielinePathRequest& p : paths) {
    WordArray6 w;
    // Words 3 to 8 of the path become words 0 to 5 of the item. Words 1 and 2 are not sent.
    for (std::size_t i = 0; i < 6; ++i) w[i] = W(p.words[3 + i]);
    req.items.push_back(w);
  }
  auto reply = Ask<ReservePathsReply>(req);
  // A missing reply is reported as no tieline being available, so the caller cannot tell a refusal
  // from a lost connection.
  if (!reply) return sLxNoTielineAvailable;
  for (const WordArray5& r : reply->items) {
    LxTielineReservation out;
    for (std::size_t i = 0; i < 5; ++i) out.words[i] = I(r[i]);
    // Reservations are added after those already in `results`. The caller has to clear the list if
    // it wants this call's alone.
    results.push_back(out);
  }
  return sLxSuccess;
}

LxStatus CEECPProtocolClient::GetTielineStatus(std::vector<LxTielineStatus>& list) {
  // Pages start at 0, 100, 200 and so on until one comes back short. 250 tielines take three
  // requests, and exactly 200 also take three, because only the empty third page shows the end.
  for (Word32 start = 0;; start += kPage) {
    GetTielineStatusRequest req;
    req.words = {start, kPage};
    auto reply = Ask<GetTielineStatusReply>(req);
    // Pages read before the failure stay in `list`, so after sLxFailed it can hold part of the
    // tielines.
    if (!reply) return sLxFailed;
    const auto& page = reply->items;
    for (const TielineState& t : page) {
      LxTielineStatus s;
      s.name = t.name;
      for (std::size_t i = 0; i < 13; ++i) s.words[i] = I(t.words[i]);
      list.push_back(s);
    }
    if (page.size() < kPage) return sLxSuccess;
  }
}

// A null subscriber is refused: the next change message would call through it. It is entered
// before the request goes, so that a change the controller sends right after its answer reaches
// it; a refused registration takes it out again.
LxStatus CEECPProtocolClient::RegisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) {
  if (subscriber == nullptr) return sLxInvalidArgument;
  bool added = false;
  {
    std::lock_guard sinks(m_sinkLock);
    // `second` is true only when the subscriber was not in the set yet. A repeated registration
    // adds no second entry, so a change is not reported to it twice.
    added = m_subscribers.insert(subscriber).second;
  }
  CEECPBuffer reply;
  if (Exchange(TielineRegisterRequest{}, reply)) return sLxSuccess;
  // A subscriber that was entered earlier stays when a repeated registration fails; only an entry
  // made by this call is undone. The lock was released at the end of the block above, as
  // ForgetSubscriber takes it itself.
  if (added) ForgetSubscriber(subscriber);
  return sLxFailed;
}

LxStatus CEECPProtocolClient::UnregisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) {
  if (subscriber == nullptr) return sLxInvalidArgument;
  // Forgotten whatever the controller answers: its owner may let it go once this returns.
  ForgetSubscriber(subscriber);
  CEECPBuffer reply;
  // The result tells only how the controller answered. On sLxFailed the subscriber is gone from
  // the set all the same.
  return Exchange(TielineUnregisterRequest{}, reply) ? sLxSuccess : sLxFailed;
}

// Erases first, so that no new change message can find the subscriber, and then waits for sink
// calls already under way. With the order reversed, a call could begin after the wait and reach an
// object its owner has let go. The lock is a unique_lock because it is handed to the waiting
// function. Callers must not hold m_sinkLock.
void CEECPProtocolClient::ForgetSubscriber(CLxTielineChangeSubscriberItf* subscriber) {
  std::unique_lock sinks(m_sinkLock);
  m_subscribers.erase(subscriber);
  WaitForOtherSinkCalls(sinks);
}

// ---- further operations --------------------------------------------------------------------------------

LxStatus CEECPProtocolClient::GetMnemonicsEx(std::uint32_t table, std::map<std::int32_t, std::string>& names) {
  // Pages through the table as GetTielineStatus does, but the request words stand in another
  // order: table, page size, start.
  for (Word32 start = 0;; start += kPage) {
    GetMnemonicsExRequest req;
    req.words = {table, kPage, start};
    auto page = Ask<MnemonicsExReply>(req);
    if (!page) return sLxFailed;
    // A reply for another table would mix foreign names into the map, so it counts as a failure.
    // Names from earlier pages stay.
    if (page->head[0] != table) return sLxFailed;
    // Names are merged into the map: a known ID gets the new name, and IDs the controller does not
    // list keep their old one.
    for (const MnemonicEx& e : page->items) names[I(e.id)] = e.name;
    if (page->items.size() < kPage) return sLxSuccess;
  }
}

namespace {

// Wraps the two-argument Decode so that AskWith can call it with the reader alone; `true` selects
// the wide names.
MnemonicsReply DecodeWideMnemonics(Reader& r) { return MnemonicsReply::Decode(r, true); }

// One list of the controller's names (wide), 100 at a time until a page comes back short.
LxStatus GetMnemonicList(CEECPProtocolClient& client, Word32 kind,
                         std::map<std::int32_t, std::string>& names) {
  for (Word32 start = 0;; start += kPage) {
    // AskWith takes the decoder as an argument because plain Ask has no way to pass on the choice
    // of wide names.
    auto page = client.AskWith(GetMnemonicsRequest{kind, 1, kPage, start}, DecodeWideMnemonics);
    if (!page) return sLxFailed;
    for (const MnemonicEntry& e : page->entries) names[I(e.id)] = e.name;
    // A list whose size is a multiple of 100 costs one more request, which returns an empty page.
    if (page->entries.size() < kPage) return sLxSuccess;
  }
}

// Walks the asked items and a reply that lists them in request order but may leave some out:
// `take(item, entry)` for each item whose entry is there, `miss(item)` for the others.
template <class Item, class Entry, class Same, class Take, class Miss>
void MatchInOrder(std::vector<Item>& items, const std::vector<Entry>& entries, Same same, Take take,
                  Miss miss) {
  // Moves on only when an entry is taken. With items 5, 7, 9 and entries 5, 9, item 5 takes the
  // first entry, 7 misses and 9 takes the second. The order matters: with entries 9, 5, item 5
  // would miss and its entry would never be reached.
  std::size_t next = 0;
  for (Item& item : items) {
    if (next < entries.size() && same(item, entries[next])) take(item, entries[next++]);
    else miss(item);
  }
}

}  // namespace

LxStatus CEECPProtocolClient::GetDeviceMnemonics(std::map<std::int32_t, std::string>& names) {
  // Kind 0 selects the device names and kind 1, used by GetLevelMnemonics, the level names.
  return GetMnemonicList(*this, 0, names);
}

LxStatus CEECPProtocolClient::GetLevelMnemonics(std::map<std::int32_t, std::string>& names) {
  return GetMnemonicList(*this, 1, names);
}

LxStatus CEECPProtocolClient::FindMnemonics(std::vector<EECPMnemonic>& list) {
  if (list.empty()) return sLxSuccess;
  FindMnemonicsRequest req;
  // The kind goes with each item, so one call can mix names of different kinds.
  for (const EECPMnemonic& m : list) req.items.push_back({m.kind, W(m.lID)});
  auto reply = AskWith(req, DecodeWideMnemonics);
  if (!reply) return sLxFailed;
  // Names are assigned by position without comparing IDs, so this relies on a reply that leaves
  // nothing out. The shorter list ends the loop, and items beyond it keep their old names.
  for (std::size_t i = 0; i < list.size() && i < reply->entries.size(); ++i)
    list[i].name = reply->entries[i].name;
  return sLxSuccess;
}

LxStatus CEECPProtocolClient::FindMnemonicsEx(std::uint32_t table, std::vector<EECPNamedID>& list) {
  if (list.empty()) return sLxSuccess;
  FindMnemonicsExRequest req;
  req.head = {table};
  for (const EECPNamedID& e : list) req.items.push_back(W(e.lID));
  auto reply = Ask<MnemonicsExReply>(req);
  // The table number is compared as in GetMnemonicsEx, before any name is written.
  if (!reply || reply->head[0] != table) return sLxFailed;
  // Unknown IDs are left out of the reply: names go by ID, not by position.
  MatchInOrder(
      list, reply->items, [](const EECPNamedID& e, const MnemonicEx& r) { return e.lID == I(r.id); },
      [](EECPNamedID& e, const MnemonicEx& r) { e.name = r.name; }, [](EECPNamedID&) {});
  return sLxSuccess;
}

void CEECPProtocolClient::PutMnemonicsEx(std::uint32_t table,
                                         const std::map<std::int32_t, std::string>& names) {
  // Nothing to store, so no frame is sent.
  if (names.empty()) return;
  PutMnemonicsExRequest req;
  req.head = {table};
  for (const auto& [id, name] : names) req.items.push_back({W(id), name});
  // The result of Ask is dropped: the caller is not told whether the controller stored the names.
  Ask<PutMnemonicsExReply>(req);
}

LxStatus CEECPProtocolClient::GetMnemonicsForPort(std::vector<EECPPortDevice>& list) {
  if (list.empty()) return sLxSuccess;
  GetMnemonicsForPortRequest req;
  // The direction is sent as the caller gave it, while GetMnemonicsForPortEx converts its own with
  // DirectionCode.
  for (const EECPPortDevice& p : list)
    req.items.push_back({W(p.lPhysLevelID), W(p.lPort), W(p.lPortDir)});
  auto reply = AskWith(req, [](Reader& r) { return MnemonicsForPortReply::Decode(r, true); });
  if (!reply) return sLxFailed;
  // Filled by position like FindMnemonics; ports past the end of the reply keep their device and
  // name.
  for (std::size_t i = 0; i < list.size() && i < reply->entries.size(); ++i) {
    list[i].lDevID = I(reply->entries[i].deviceId);
    list[i].name = reply->entries[i].name;
  }
  return sLxSuccess;
}

LxStatus CEECPProtocolClient::GetMnemonicsForPortEx(std::uint32_t table,
                                                    std::vector<EECPPortDeviceEx>& list,
                                                    std::vector<std::string>& names) {
  if (list.empty()) return sLxSuccess;
  GetMnemonicsForPortExRequest req;
  req.head = {table};
  for (const EECPPortDeviceEx& p : list)
    req.items.push_back({W(p.lPhysLevelID), W(p.lPort), DirectionCode(p.eDirection)});
  auto reply = Ask<MnemonicsForPortExReply>(req);
  if (!reply) return sLxFailed;
  // One name is appended for every port asked, found or not. If `names` starts empty, names[i]
  // therefore belongs to list[i].
  MatchInOrder(
      list, reply->items,
      [](const EECPPortDeviceEx& p, const PortMnemonicEx& r) {
        // All three values are needed, since an input and an output can have the same level and
        // port number.
        return I(r.physLevel) == p.lPhysLevelID && I(r.port) == p.lPort &&
               r.direction == DirectionCode(p.eDirection);
      },
      [&](EECPPortDeviceEx& p, const PortMnemonicEx& r) {
        p.lDevID = I(r.deviceId);
        names.push_back(r.name);
      },
      [&](EECPPortDeviceEx& p) {
        p.lDevID = 0;
        // The placeholder keeps the names in step with the list; leaving it out would shift every
        // later name by one port.
        names.push_back("********");
      });
  return sLxSuccess;
}

LxStatus CEECPProtocolClient::GetPhysLevelDims(std::vector<EECPPhysLevelDims>& list) {
  // The request has no fields, and all levels arrive in a single reply. They are appended to the
  // list, so calling this twice on one list doubles its entries.
  auto reply = Ask<GetPhysLevelDimsReply>(GetPhysLevelDimsRequest{});
  if (!reply) return sLxFailed;
  for (const PhysLevelDims& d : reply->items)
    list.push_back({I(d.levelId), I(d.signalType), I(d.firstIn), I(d.lastIn), I(d.firstOut),
                    I(d.lastOut)});
  return sLxSuccess;
}

LxStatus CEECPProtocolClient::GetPreset(std::int32_t device1, std::int32_t device2,
                                        std::vector<EECPPresetPair>& list) {
  GetPresetRequest req;
  // The order on the wire is the reverse of the parameters: device2 goes first.
  req.words = {W(device2), W(device1)};
  auto reply = Ask<GetPresetReply>(req);
  if (!reply) return sLxFailed;
  // Each pair carries its own status, so sLxSuccess for the call does not mean that every pair is
  // good.
  for (const PresetPair& p : reply->items)
    list.push_back({I(p.first), I(p.second), Translate(p.status)});
  return sLxSuccess;
}

bool CEECPProtocolClient::GetFile(const std::string& name, std::vector<std::uint8_t>& contents) {
  GetFileRequest req;
  // The name is sent as its plain bytes, with no terminator added.
  req.bytes.assign(name.begin(), name.end());
  auto reply = Ask<GetFileReply>(req);
  if (!reply) return false;
  // The old contents are replaced only on success; a failed call leaves them as they were.
  contents = std::move(reply->bytes);
  return true;
}

bool CEECPProtocolClient::GetFile(const std::string& name, std::ostream& out) {
  std::vector<std::uint8_t> contents;
  // The whole file is held in memory before the first byte is written, so a failed request leaves
  // the stream untouched. A true result says that the file arrived; whether the write worked shows
  // in the state of the stream.
  if (!GetFile(name, contents)) return false;
  out.write(reinterpret_cast<const char*>(contents.data()),
            static_cast<std::streamsize>(contents.size()));
  return true;
}

bool CEECPProtocolClient::DeviceSimpleStatus(std::vector<EECPSimpleStatus>& list) {
  // An empty list counts as answered and sends nothing.
  if (list.empty()) return true;
  DeviceSimpleStatusRequest req;
  for (const EECPSimpleStatus& e : list) req.items.push_back({W(e.lDevID), e.bDestination ? 1u : 0u});
  auto reply = Ask<DevXPTStatusReply>(req);
  if (!reply) return false;
  // Exactly the controller's entries: a device it does not know leaves none, not the request.
  list.resize(reply->items.size());
  // Positions can shift when the controller leaves a device out, so the device ID is taken from
  // the reply too and not kept from the request.
  for (std::size_t i = 0; i < reply->items.size(); ++i) {
    const DevXptEntry& r = reply->items[i];
    EECPSimpleStatus& e = list[i];
    e.lDevID = I(r.device);
    e.lVLID = I(r.vl);
    e.lSrcDevID = I(r.srcDev);
    e.lSrcVLID = I(r.srcVL);
    e.eStatus = Translate(r.status);
  }
  return true;
}

LxStatus CEECPProtocolClient::GetContentsForCategory(
    std::int32_t deviceType, const std::vector<std::int32_t>& categories,
    std::map<std::int32_t, std::vector<EECPNamedID>>& contents) {
  GetContentsForCategoryRequest req;
  req.head = {W(deviceType)};
  // There is no check for an empty list here: a request without categories is sent as well.
  for (std::int32_t c : categories) req.items.push_back(W(c));
  auto reply = Ask<GetContentsForCategoryReply>(req);
  if (!reply) return sLxFailed;
  for (const CategoryContents& c : reply->items) {
    // Indexing creates the category if it is new, so one without devices still appears with an
    // empty list. Devices are added after those already there.
    std::vector<EECPNamedID>& devices = contents[I(c.categoryId)];
    for (const MnemonicEx& d : c.devices) devices.push_back({I(d.id), d.name});
  }
  return sLxSuccess;
}

void CEECPProtocolClient::GetSystemStatus(std::ostream& debug) {
  SystemStatusRequest req;
  req.words = {1, 0xFFFF};
  CEECPBuffer reply;
  // A failed exchange writes nothing at all, not even the heading.
  if (!Exchange(req, reply)) return;
  debug << "Message: \n";
  // Room for the eight hex digits and the terminator.
  char word[12];
  // Counts from the start of the frame, so the header words are printed as well. Up to three bytes
  // after the last whole word are left out.
  const std::uint32_t words = reply.Length() / 4;
  for (std::uint32_t i = 0; i < words; ++i) {
    std::snprintf(word, sizeof word, "%08X", reply.Word(i));
    // Ten words to a line, with a line break after the last one too: 23 words give lines of 10, 10
    // and 3.
    debug << word << ((i % 10 == 9 || i + 1 == words) ? "\n" : " ");
  }
}

LxStatus CEECPProtocolClient::DeviceSimpleTake(std::int32_t userId, LxTakeMode mode,
                                               const LxTakeFlags& flags, std::int32_t dstDevice,
                                               std::int32_t srcDevice) {
  DeviceSimpleTakeRequest req;
  // The flags are chosen by the same rules as in a device take; kTakeSimple is set in addition.
  req.head = {W(userId), TakeFlags(mode, flags) | kTakeSimple};
  req.items.push_back({W(srcDevice), W(dstDevice)});
  // Uses Exchange and not Ask because the raw frame is needed after a failure: an error reply left
  // in the buffer holds the status to return.
  CEECPBuffer reply;
  if (Exchange(req, reply)) {
    try {
      // The first code that is not a success becomes the result; a reply without items counts as
      // success. The loop reads a member of a temporary, and binding to it keeps the decoded reply
      // alive until the loop ends.
      for (Word32 code : Decode<DeviceSimpleTakeReply>(reply).items)
        if (Translate(code) != sLxSuccess) return Translate(code);
      return sLxSuccess;
    } catch (const DecodeError&) {
      // Decode throws when the fields do not fit the message. Caught here, that becomes a
      // communication error, and the exception does not reach the caller.
      LogMalformedReply(reply.Code());
      return sLxCommReadWriteError;
    }
  }
  // An error reply carries the reason; no reply at all is a communication failure.
  return IsErrorReply(reply) ? ErrorReplyStatus(reply) : sLxCommReadWriteError;
}

LxStatus CEECPProtocolClient::GetSoftwareVersion(std::array<std::uint32_t, 10>& version) {
  // Cleared first, so that after a failure the caller sees zeros and not an older version.
  version.fill(0);
  auto reply = Ask<GetSoftwareVersionReply>(GetSoftwareVersionRequest{});
  if (!reply) return sLxFailed;
  const auto& words = reply->words;
  // The first two words are skipped, so word 2 of the reply lands in version[0]. The target has
  // ten places, so the reply may hold at most twelve words.
  std::copy(words.begin() + 2, words.end(), version.begin());
  return sLxSuccess;
}

LxStatus CEECPProtocolClient::NotifyMnemonicChange() {
  CEECPBuffer reply;
  // The message carries no data, and any successful exchange counts as success.
  return Exchange(NotifyMnemonicChangeMessage{}, reply) ? sLxSuccess : sLxFailed;
}

LxStatus CEECPProtocolClient::ManualNotifyDataChange() {
  CEECPBuffer reply;
  // Handled like NotifyMnemonicChange, with only the message differing.
  return Exchange(ManualNotifyDataChangeMessage{}, reply) ? sLxSuccess : sLxFailed;
}

bool CEECPProtocolClient::RegisterForDBChanges() {
  // Once per connection: whoever claims the connection first registers on it.
  const std::uint64_t connection = m_connectionSerial;
  std::uint64_t claimed = m_dbChangesClaimedOn;
  // Serial 0 stands for no connection and gives false. If this connection is already claimed, the
  // answer is true without another request.
  if (connection == 0 || claimed == connection) return connection != 0;
  // Several threads may get here with the same old value. With connection 7 and an old claim of 5,
  // one thread swaps 5 for 7 and sends the request. The others find the value changed and return
  // true, possibly before the controller has answered.
  if (!m_dbChangesClaimedOn.compare_exchange_strong(claimed, connection)) return true;
  CEECPBuffer reply;
  if (Exchange(RegisterForDBChangesRequest{}, reply)) return true;
  // The claim is taken back only if it is still this connection's. If a newer connection 8 has
  // been claimed meanwhile, the exchange fails and that claim stands.
  std::uint64_t mine = connection;
  m_dbChangesClaimedOn.compare_exchange_strong(mine, 0);  // the next try may claim it
  return false;
}
