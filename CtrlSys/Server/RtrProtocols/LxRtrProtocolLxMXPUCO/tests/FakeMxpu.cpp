/*
 * Answers each request the LXEP test server hands to Serve from a table of answers keyed by block,
 * the first word of the request body. Tests fill the table through Set while the server's thread
 * may be serving, so both sides take m_lock. Serve copies the answer out under the lock and builds
 * the reply after releasing it. BlocksAsked reads the server's own record of requests instead of
 * the table.
 */
#include "FakeMxpu.h"

namespace mxpu_test {

using lx::testing::FakeLxepServer;
using lx::testing::LxepReply;
using lx::testing::LxepRequest;

FakeMxpu::FakeMxpu(std::uint16_t port) : m_server([this](const LxepRequest& r) { return Serve(r); }, port) {}

void FakeMxpu::Set(std::uint32_t block, Answer answer) {
  std::lock_guard lock(m_lock);
  m_answers[block] = std::move(answer);
}

std::vector<std::uint32_t> FakeMxpu::BlocksAsked() const {
  std::vector<std::uint32_t> blocks;
  for (const auto& r : m_server.Requests()) {
    if (!r.body.empty()) blocks.push_back(r.body[0]);
  }
  return blocks;
}

FakeLxepServer::Writes FakeMxpu::Serve(const LxepRequest& request) {
  if ((request.code != 4 && request.code != 6) || request.body.empty()) {
    return {LxepReply(0x80000000u, request.sequence, {10})};
  }
  Answer answer;
  {
    std::lock_guard lock(m_lock);
    const auto found = m_answers.find(request.body[0]);
    if (found != m_answers.end()) answer = found->second;
  }
  switch (answer.kind) {
    case Answer::kSilent: return {};
    case Answer::kError: return {LxepReply(0x80000000u, request.sequence, {answer.errorCode})};
    case Answer::kShortError: return {LxepReply(0x80000000u, request.sequence)};
    case Answer::kCutOff: {
      auto reply = LxepReply(0x80000003u, request.sequence, {1, 0, 1, 7});
      // Six bytes less end the reply inside a word, and the empty write after it closes the
      // connection.
      reply.resize(reply.size() - 6);
      return {reply, {}};
    }
    case Answer::kItems: break;
  }
  std::vector<std::uint32_t> fields{static_cast<std::uint32_t>(answer.items.size())};
  for (const Item& item : answer.items) {
    fields.push_back(item.id);
    fields.push_back(static_cast<std::uint32_t>(item.values.size()));
    fields.insert(fields.end(), item.values.begin(), item.values.end());
  }
  return {LxepReply(0x80000003u, request.sequence, fields)};
}

}  // namespace mxpu_test
