/*
 * Keeps the card list in step with its folder. The watch thread only waits, counts and posts;
 * loading, logging and telling clients happen in the reload on the interface thread. The atomic
 * counters and the waiting flag are the state both threads share.
 */
#include "OmniConfig/Core/CardListReader.h"

#include <algorithm>
#include <filesystem>

namespace lx::omniconfig {

namespace {

constexpr std::int32_t kQueueCapacity = 256;
constexpr std::uint32_t kReadBufferBytes = 16384;

}  // namespace

CardListReader::CardListReader(const std::string& folder, Post post, Log log)
    : m_post(std::move(post)), m_log(std::move(log)) {
  m_list.Open(folder);
  LogFaults();
  m_list.AddClient(this);
  std::error_code error;
  // Without a folder, or when the watcher's worker fails to start, the loaded list still works and
  // Watching returns false.
  if (!std::filesystem::is_directory(folder, error)) return;
  m_watcher = std::make_unique<CDirectoryChangeWatcher>(kQueueCapacity);
  if (!m_watcher->StartWorkerThread()) {
    m_watcher.reset();
    return;
  }
  m_watcher->WatchDirectory(folder, false, kReadBufferBytes);
  m_thread.Start([this](Event& stop) { Watch(stop); });
}

CardListReader::~CardListReader() {
  *m_alive = false;
  // The watch thread waits on the watcher's handle, so it has to end before the watcher is
  // terminated. Destroy the reader on the interface thread, or a posted reload could pass its
  // alive check while the members go.
  m_thread.Stop();
  if (m_watcher) m_watcher->Terminate();
}

bool CardListReader::Watching() {
  if (!m_watcher) return false;
  m_watcher->WaitUntilWatching();
  return true;
}

// Any change in the folder may be the card list's (written in place, or moved over it).
void CardListReader::Watch(Event& stop) {
  for (;;) {
    if (WaitForAny({&stop, &m_watcher->GetWaitHandle()}) != 1) return;
    // One change per wake-up; an overflow lost some, which the reload's whole read covers.
    std::uint32_t action = 0;
    std::string path;
    m_watcher->PopChange(&action, &path);
    if (m_watcher->CheckOverflow()) ++m_overflows;
    // True already means a posted reload has not begun yet, and it will read this change too.
    if (m_reloadWaiting.exchange(true)) {
      ++m_coalesced;
      continue;
    }
    ++m_reloads;
    m_post([this, alive = m_alive] {
      if (*alive) Reload();
    });
  }
}

void CardListReader::Reload() {
  // Cleared before the file is read, so a change arriving during the read posts another reload
  // instead of being lost.
  m_reloadWaiting = false;
  if (const std::uint64_t lost = m_overflows.exchange(0); lost != 0 && m_log) {
    m_log(m_list.FilePath() + ": the folder's watch overflowed " + std::to_string(lost) +
          " time(s); the file is read whole");
  }
  m_list.Reload();
  LogFaults();
}

void CardListReader::LogFaults() {
  if (!m_log) return;
  for (const std::string& fault : m_list.LastFaults()) m_log(m_list.FilePath() + ", " + fault);
}

void CardListReader::AddClient(IControlCardListClient* client) {
  if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end()) m_clients.push_back(client);
}

std::string CardListReader::NameOf(const std::string& address) const {
  const auto parsed = ParseCardAddress(address);
  const ControlCard* card = parsed ? m_list.Find(*parsed) : nullptr;
  return card ? card->name : std::string();
}

void CardListReader::OnControlCardListChange(const std::string& address, CardChange change) {
  // A client must not call AddClient from this callback, since growing the vector would invalidate
  // the loop.
  for (IControlCardListClient* client : m_clients) client->OnControlCardListChange(address, change);
}

}  // namespace lx::omniconfig
