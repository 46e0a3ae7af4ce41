// A master-control processor on 127.0.0.1 for tests: answers status-block queries (type 4) and
// item queries (type 6) per block with an item list, an error reply (whole or without its
// code), a cut-off reply followed by a closed connection, or nothing at all.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace mxpu_test {

struct Item {
  std::uint32_t id;
  std::vector<std::uint32_t> values;
};

struct Answer {
  enum Kind { kItems, kError, kShortError, kSilent, kCutOff } kind = kItems;
  std::vector<Item> items;
  std::uint32_t errorCode = 0;
};

inline Answer Items(std::vector<Item> items) { return {Answer::kItems, std::move(items), 0}; }
inline Answer Error(std::uint32_t code) { return {Answer::kError, {}, code}; }
// An error reply that ends after the answered sequence number, without a code.
inline Answer ShortError() { return {Answer::kShortError, {}, 0}; }
inline Answer Silent() { return {Answer::kSilent, {}, 0}; }
inline Answer CutOff() { return {Answer::kCutOff, {}, 0}; }

class FakeMxpu {
 public:
  // On `port` of 127.0.0.1 (a processor started again where it was); 0 takes a free one.
  explicit FakeMxpu(std::uint16_t port = 0);

  std::uint16_t Port() const { return m_server.Port(); }
  // What a block answers from now on; a block without an answer gets an empty item list.
  void Set(std::uint32_t block, Answer answer);
  // The blocks asked, in order (the item query as its block too).
  std::vector<std::uint32_t> BlocksAsked() const;
  std::vector<lx::testing::LxepRequest> Requests() const { return m_server.Requests(); }

 private:
  lx::testing::FakeLxepServer::Writes Serve(const lx::testing::LxepRequest& request);

  mutable std::mutex m_lock;
  std::map<std::uint32_t, Answer> m_answers;
  lx::testing::FakeLxepServer m_server;  // last: its thread calls Serve
};

}  // namespace mxpu_test
