// The router end of an LXEP connection: every request a router control point sends to a router
// frame (TCP 5194, or UDP towards the compact router), split into as many messages as the
// limits of the message set ask, with each reply checked before it is used. A failed check is
// status 32 (invalid data); a reply of another code is status 2; transport failures keep the
// status of the shared LXEP connection, with the router's error code beside it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/LxepRouter/LxepRouterMessages.h"

class CEnetConnLxepRtr : public CEnetConnLxep {
 public:
  CEnetConnLxepRtr();

  void SetCoherentTakes(bool on) { m_coherentTakes = on; }
  bool GetCoherentTakes() const { return m_coherentTakes; }

  // 0x59: the levels the router serves.
  bool GetRtrPartitionInfo(std::vector<lx::lxeprtr::PartitionEntry>& entries,
                           CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x5E in requests of at most 1017 outputs; the router's codes pass through
  // MapErrorReplyCode, the inputs are taken as they are.
  bool GetXPTStatus(std::uint32_t level, std::uint32_t first, std::uint32_t count,
                    std::vector<lx::lxeprtr::XptStatus>& out, CEnetConnLxepStatus& status,
                    std::uint32_t timeoutMs);
  // 0x5D in requests of at most 2035 outputs: the inputs only.
  bool GetXPTStatusOld(std::uint32_t level, std::uint32_t first, std::uint32_t count,
                       std::vector<std::uint32_t>& inputs, CEnetConnLxepStatus& status,
                       std::uint32_t timeoutMs);
  // 0x52 in requests of at most 509 outputs.
  bool GetXPTsAndLPRs(std::uint32_t level, std::uint32_t first, std::uint32_t count,
                      std::vector<lx::lxeprtr::StatusBlockEntry>& out,
                      CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x53: the outputs changed since the last request.
  bool GetXPTAndLPRChanges(std::uint32_t level, std::vector<lx::lxeprtr::ChangeRecord>& out,
                           CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x50 (0x55 with coherent takes) in requests of at most 510 takes. A request with a failed
  // take ends the list: `results` then holds the results of the requests answered, which is
  // fewer than the takes. `marker` is 0x80 when some take failed, else 0.
  bool PerformTake(std::span<const lx::lxeprtr::TakeRecord> takes,
                   std::vector<std::uint32_t>& results, std::uint32_t& marker,
                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x51 in requests of at most 510 records while each is answered. `overall` is the first
  // non-zero overall code of the replies, else 0.
  bool SetLPRs(std::span<const lx::lxeprtr::LprRecord> records, std::uint32_t& overall,
               std::vector<std::uint32_t>& results, CEnetConnLxepStatus& status,
               std::uint32_t timeoutMs);
  // 0x60.
  bool PerformChop(std::uint32_t userId, std::uint32_t level, std::uint32_t input1,
                   std::uint32_t input2, std::uint32_t output, std::uint32_t interval,
                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x70 with one take. Succeeds when the take was done; the changed ports are then returned
  // (at most `maxChanged`, a longer list being invalid data). A take the router refused
  // fails with status 2 and its mapped result code in the status's error ID.
  bool PerformMCSingleTake(std::uint32_t userId, std::uint32_t level,
                           const lx::lxeprtr::McTakeRecord& take, std::size_t maxChanged,
                           std::vector<lx::lxeprtr::ChangedPort>& changed,
                           CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x93 in forms 0 to 3; any other form sends nothing and fails with status 2.
  bool SetStandbyControl(int form, CEnetConnLxepStatus& status, std::uint32_t timeoutMs);

 private:
  // Sends one request and leaves the reply in host order, cut to its length, in `reply`;
  // `replyWords` is the buffer's size.
  bool Exchange(lx::lxeprtr::Request request, std::span<const std::uint32_t> body,
                std::size_t replyWords, std::vector<std::uint32_t>& reply,
                CEnetConnLxepStatus& status, std::uint32_t timeoutMs);

  bool m_coherentTakes = false;
};
