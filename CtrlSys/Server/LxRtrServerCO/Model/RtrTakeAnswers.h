// The answers a take request waits for. A take on a level whose router keeps its crosspoints on
// disk (a persistent level of the virtual router) is answered once the router made it and its
// record is durable, not once it is queued: a take told as made survives a kill -9 at any
// moment, and a save that failed fails the take. The request gives each such take a slot
// (CRtrTakeAnswer) that its command fills with the status it ended with; the router's thread
// fills it after the plug-in call, so the takes of every caller that queued meanwhile go to the
// plug-in together and share its one disk wait.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Interfaces/LxTypes.h"

class CRtrTakeAnswer;

class CRtrTakeAnswers {
 public:
  CRtrTakeAnswers();
  CRtrTakeAnswers(const CRtrTakeAnswers&) = delete;
  CRtrTakeAnswers& operator=(const CRtrTakeAnswers&) = delete;

  // The slot of the request's entry `entry`, for the command that carries it out.
  CRtrTakeAnswer Expect(std::size_t entry);
  // Waits until every slot is filled or `wait` has passed; then each entry of `statuses` that is
  // a success (queued) becomes its slot's status, sLxFailed for a slot not filled in time (not
  // known to be made).
  void Wait(std::vector<LxStatus>& statuses, std::chrono::milliseconds wait);

 private:
  friend class CRtrTakeAnswer;
  struct Shared {
    std::mutex lock;
    std::condition_variable filled;
    std::vector<std::optional<LxStatus>> statuses;  // by slot
    std::size_t unfilled = 0;
  };
  std::shared_ptr<Shared> m_shared;
  std::vector<std::size_t> m_entries;  // by slot
};

// A command's side of a slot: filled once, with the first status given; a command that goes
// without being carried out (cancelled, refused by a full queue, dropped) fills it with sLxFailed.
class CRtrTakeAnswer {
 public:
  CRtrTakeAnswer() = default;
  ~CRtrTakeAnswer();
  CRtrTakeAnswer(CRtrTakeAnswer&& other) noexcept = default;
  CRtrTakeAnswer& operator=(CRtrTakeAnswer&& other) noexcept;

  bool IsWaitedFor() const { return m_shared != nullptr; }
  void Fill(LxStatus status);

 private:
  friend class CRtrTakeAnswers;
  CRtrTakeAnswer(std::shared_ptr<CRtrTakeAnswers::Shared> shared, std::size_t slot)
      : m_shared(std::move(shared)), m_slot(slot) {}

  std::shared_ptr<CRtrTakeAnswers::Shared> m_shared;
  std::size_t m_slot = 0;
};
