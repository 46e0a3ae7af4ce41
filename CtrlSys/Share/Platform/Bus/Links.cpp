// Direct links to peer processes: offering them, making them on first use, serving the exported
// objects over them, and letting them go when lost.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "Platform/Bus/RuntimeState.h"

namespace lx::bus {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLinkTimeoutMs = 2000;
// A peer whose link failed is asked again after this long; its calls go through the bus meanwhile.
constexpr auto kRetryAfterFailure = std::chrono::seconds(1);

void LogLinkFailure(const std::string& peer, const std::string& what) {
  std::fprintf(stderr, "lxbus: no direct link with %s: %s\n", peer.c_str(), what.c_str());
}

// Whether a link's socket is ending: its far end closed it (the peer's process ended, or let go of
// it), or the connection closed it on reading its end.
bool Closing(int fd) {
  pollfd poll{fd, 0, 0};
  return ::poll(&poll, 1, 0) == 1 && (poll.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

HRESULT Runtime::OfferDirectLinks() {
  std::lock_guard lock(m_linksMutex);
  if (m_stopping) return RPC_E_DISCONNECTED;
  if (m_listener) return S_OK;
  try {
    m_listener = std::make_unique<DirectListener>(m_uniqueName, [this](PeerSocket peer) {
      const std::string name = peer.name;
      if (!PeerIsWhoItClaims(peer)) {
        ::close(peer.fd);
        LogLinkFailure(name, "the bus names another process");
        return;
      }
      try {
        AddLink(std::move(peer));
      } catch (const sdbus::Error& e) {
        LogLinkFailure(name, e.getMessage());
      }
    });
  } catch (const sdbus::Error& e) {
    std::fprintf(stderr, "lxbus: direct links not offered: %s\n", e.getMessage().c_str());
    return E_FAIL;
  }
  m_linkPath = m_listener->Path();
  return S_OK;
}

void Runtime::UseDirectLinks() {
  std::lock_guard lock(m_linksMutex);
  m_useLinks = true;
  ++m_linkGeneration;
}

void Runtime::WantLinkTo(const std::string& owner) {
  std::lock_guard lock(m_linksMutex);
  if (m_useLinks || !m_linksWanted.insert(owner).second) return;
  ++m_linkGeneration;  // the owner's proxies choose their route again
}

std::size_t Runtime::LinkCount() {
  std::lock_guard lock(m_linksMutex);
  return m_links.size();
}

bool Runtime::PeerIsWhoItClaims(const PeerSocket& peer) {
  std::uint32_t pid = 0;
  return SUCCEEDED(CallBusDaemon("GetConnectionUnixProcessID", peer.name, &pid)) &&
         static_cast<pid_t>(pid) == peer.pid;
}

void Runtime::AwaitLostPeerLeaving(const std::string& owner, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_linksMutex);
  // A closing link fails its calls before its reader reports it lost.
  if (auto it = m_links.find(owner); it != m_links.end() && Closing(it->second->fd)) m_lostPeers.insert(owner);
  m_peerLeft.wait_for(lock, timeout, [&] { return m_lostPeers.count(owner) == 0; });
}

std::shared_ptr<Link> Runtime::LinkTo(const std::string& owner) {
  std::vector<std::shared_ptr<Link>> finished;  // let go of outside the lock
  {
    std::lock_guard lock(m_linksMutex);
    if (auto it = m_links.find(owner); it != m_links.end() && !it->second->lost) return it->second;
    if ((!m_useLinks && m_linksWanted.count(owner) == 0) || m_stopping || m_linking.count(owner) != 0) return nullptr;
    if (auto no = m_noLinkUntil.find(owner); no != m_noLinkUntil.end() && Clock::now() < no->second) return nullptr;
    m_linking.insert(owner);
    TakeFinishedLinksLocked(finished);
  }
  std::shared_ptr<Link> link = MakeLink(owner);
  std::lock_guard lock(m_linksMutex);
  m_linking.erase(owner);
  if (!link) {
    Clock::time_point& until = m_noLinkUntil[owner];  // one that offers none stays unasked
    until = std::max(until, Clock::now() + kRetryAfterFailure);
  }
  return link;
}

void Runtime::TakeFinishedLinksLocked(std::vector<std::shared_ptr<Link>>& finished) {
  // Nothing else holds these any more, and their reading has ended: they may go on any thread.
  auto kept = std::partition(m_lostLinks.begin(), m_lostLinks.end(),
                             [](const auto& link) { return !(link->loop->Finished() && link.use_count() == 1); });
  std::move(kept, m_lostLinks.end(), std::back_inserter(finished));
  m_lostLinks.erase(kept, m_lostLinks.end());
}

std::shared_ptr<Link> Runtime::MakeLink(const std::string& owner) {
  sdbus::MethodReply reply;
  std::string path;
  // Bounded like the link itself: a peer that does not answer must not hold its caller long.
  HRESULT hr = CallManager(owner, "DirectLink", [](sdbus::MethodCall&) {}, reply,
                           std::uint64_t{kLinkTimeoutMs} * 1000);
  if (SUCCEEDED(hr)) {
    try {
      reply >> path;
    } catch (const sdbus::Error&) {
      hr = kBadStubData;
    }
  }
  if (SUCCEEDED(hr) && path.empty()) {
    // It offers none: not asked again while it is on the bus.
    std::lock_guard lock(m_linksMutex);
    m_noLinkUntil[owner] = Clock::time_point::max();
  }
  if (FAILED(hr) || path.empty()) return nullptr;
  PeerSocket peer = ConnectDirect(path, m_uniqueName, kLinkTimeoutMs);
  if (peer.fd < 0) {
    LogLinkFailure(owner, "no answer at " + path);
    return nullptr;
  }
  if (peer.name != owner || !PeerIsWhoItClaims(peer)) {
    ::close(peer.fd);
    LogLinkFailure(owner, "another process answers at " + path);
    return nullptr;
  }
  try {
    return AddLink(std::move(peer));
  } catch (const sdbus::Error& e) {
    LogLinkFailure(owner, e.getMessage());
    return nullptr;
  }
}

std::shared_ptr<Link> Runtime::AddLink(PeerSocket peer) {
  auto link = std::make_shared<Link>();
  link->peer = peer.name;
  link->connection = ConnectionOverSocket(peer.fd, m_uniqueName, kLinkTimeoutMs);
  link->fd = link->connection->getEventLoopPollData().fd;
  link->loop = std::make_unique<EventLoop>(*link->connection, m_pool, [this, lost = link.get()] { OnLinkLost(*lost); });
  {
    // Under the exports' lock: an interface exported from now on gets its stubs on the link too.
    std::lock_guard lock(m_mutex);
    {
      std::lock_guard links(m_linksMutex);
      if (m_stopping) return nullptr;
      // A peer links again only when it has lost its end of the link: the old one goes with the
      // lost ones, its reading ending when its close arrives.
      std::shared_ptr<Link>& slot = m_links[link->peer];
      if (slot) m_lostLinks.push_back(std::move(slot));
      slot = link;
      ++m_linkGeneration;
    }
    for (const auto& entry : m_exports.All()) {
      for (auto& [iid, exported] : entry->interfaces) {
        const InterfaceEntry* itf = exported.object ? FindInterface(iid) : nullptr;
        if (itf == nullptr) continue;  // the identity alone
        exported.onLinks.emplace_back(link, MakeStubs(*link->connection, exported.path, *itf, entry->calls,
                                                      exported.itf.Get(), link.get()));
      }
    }
  }
  link->loop->Start();
  return link;
}

void Runtime::OnLinkLost(Link& link) {
  std::vector<std::shared_ptr<Link>> finished;  // earlier lost links, let go of outside the lock
  {
    std::lock_guard lock(m_linksMutex);
    TakeFinishedLinksLocked(finished);
    // A link replaced by a newer one is already with the lost ones.
    if (auto it = m_links.find(link.peer); it != m_links.end() && it->second.get() == &link) {
      m_lostLinks.push_back(std::move(it->second));
      m_links.erase(it);
      // The peer may still be there (only the link failed): the next call may link again.
      m_noLinkUntil.erase(link.peer);
      m_lostPeers.insert(link.peer);
    }
    // Marked lost only once its peer is counted lost: a call refused for the lost link that then
    // asks whether the peer is gone waits for the bus to tell, instead of asking it too early.
    link.lost = true;
    ++m_linkGeneration;
  }
  // Calls waiting on the link fail as they would through the bus when the peer dies.
  AbortWaiters(&link);
  std::lock_guard lock(m_mutex);
  for (const auto& entry : m_exports.All()) {
    for (auto& [iid, exported] : entry->interfaces) {
      std::erase_if(exported.onLinks, [&link](const auto& stubs) { return stubs.first.get() == &link; });
    }
  }
}

}  // namespace lx::bus
