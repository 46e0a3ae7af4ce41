// The tool's one card list and its watch: the list of the card list file's folder, reloaded
// whenever a file there changes, whoever wrote it (another program, another instance of the
// tool, or this one, whose own writes then find no difference). The folder is watched with
// inotify by the directory watcher on a thread of its own; a change is handed to the
// interface thread through `post`, at most one reload waiting at a time (the reload reads the
// whole file, so changes that come meanwhile are in it), and the list and its clients are used
// on that thread only. Faults of the file's lines are logged through `log`.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OmniConfig/Core/ControlCardList.h"
#include "Platform/Sys/StoppableThread.h"
#include "Utilities/Sync/DirectoryChangeWatcher.h"

namespace lx::omniconfig {

class CardListReader : public IControlCardListClient {
 public:
  // Runs a function on the interface thread, later.
  using Post = std::function<void(std::function<void()>)>;
  using Log = std::function<void(const std::string&)>;

  // Loads the list of `folder` and watches it when it exists.
  CardListReader(const std::string& folder, Post post, Log log = {});
  ~CardListReader() override;
  CardListReader(const CardListReader&) = delete;
  CardListReader& operator=(const CardListReader&) = delete;

  void AddClient(IControlCardListClient* client);
  const ControlCardList& List() const { return m_list; }
  // The name of the card at `address` (dotted), empty when there is none.
  std::string NameOf(const std::string& address) const;
  // The operator's changes, saved to the file.
  void AddCard(const std::string& address, const std::string& name) { m_list.Add(address, name, true); }
  void AddCardByAddress(std::uint32_t address, const std::string& name) { m_list.AddByAddress(address, name, true); }
  void RemoveCard(const std::string& address) { m_list.Remove(address, true); }
  void RenameCard(const std::string& address, const std::string& name) { m_list.Rename(address, name, true); }
  // Whether the folder is watched; blocks until the watch is in place.
  bool Watching();
  // Reloads handed to the interface thread, and changes that came while one waited.
  std::uint64_t Reloads() const { return m_reloads; }
  std::uint64_t CoalescedChanges() const { return m_coalesced; }

  void OnControlCardListChange(const std::string& address, CardChange change) override;

 private:
  void Watch(Event& stop);
  void Reload();
  void LogFaults();

  ControlCardList m_list;
  Post m_post;
  Log m_log;
  std::vector<IControlCardListClient*> m_clients;
  std::unique_ptr<CDirectoryChangeWatcher> m_watcher;
  std::atomic<bool> m_reloadWaiting{false};
  std::atomic<std::uint64_t> m_reloads{0}, m_coalesced{0}, m_overflows{0};
  // Cleared when the reader goes: a reload posted before runs as nothing.
  std::shared_ptr<std::atomic<bool>> m_alive = std::make_shared<std::atomic<bool>>(true);
  lx::StoppableThread m_thread;  // last: stops before the members it uses go
};

}  // namespace lx::omniconfig
