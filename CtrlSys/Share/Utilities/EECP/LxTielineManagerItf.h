// The tieline manager as components see it in-process: reservations, states and change
// subscriptions. The tieline monitor implements it in the distributor, the client protocol's
// client over the wire.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Interfaces/LxTypes.h"

// Nine words; words 3 to 8 travel in a reservation request.
struct LxTielinePathRequest {
  std::array<std::int32_t, 9> words{};
};

struct LxTielineReservation {
  std::array<std::int32_t, 5> words{};
};

// A tieline's ID, its 16-byte name as received, and its thirteen state words.
struct LxTielineStatus {
  std::int32_t lTielineID = 0;
  std::array<std::uint8_t, 16> name{};
  std::array<std::int32_t, 13> words{};
};

class CLxTielineChangeSubscriberItf {
 public:
  virtual ~CLxTielineChangeSubscriberItf() = default;
  virtual void TielineStatusChange(const std::vector<LxTielineStatus>& changes) = 0;
};

class CLxTielineManagerItf {
 public:
  virtual ~CLxTielineManagerItf() = default;
  virtual LxStatus ReservePaths(const std::vector<LxTielinePathRequest>& paths,
                                std::vector<LxTielineReservation>& results) = 0;
  virtual LxStatus GetTielineStatus(std::vector<LxTielineStatus>& list) = 0;
  virtual LxStatus RegisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) = 0;
  virtual LxStatus UnregisterTielineChangeSubscriber(CLxTielineChangeSubscriberItf* subscriber) = 0;
};
