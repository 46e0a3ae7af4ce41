/*
 * Keeps a sorted card list in memory, in step with a text file and with the registered clients.
 * Text addresses are parsed into host-order numbers, and the ByAddress calls do the work on the
 * sorted vector by binary search. Each change follows one order: alter the list, save if asked,
 * then notify. Load feeds the file's cards through the same Insert as Add, so the sorting and the
 * one-card-per-address rule hold for both. Reload reads into a second list and merges it, which
 * turns a changed file into single notices.
 */
#include "OmniConfig/Core/ControlCardList.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace lx::omniconfig {

namespace {

// A card list is a few lines per card: a larger file is not one.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// Lets lower_bound compare a card with a bare address. It must agree with the order of m_cards, or
// the searches would miss cards and Insert would let duplicates in.
bool ByAddress(const ControlCard& card, std::uint32_t address) { return card.address < address; }

}  // namespace

std::optional<std::uint32_t> ParseCardAddress(const std::string& text) {
  in_addr a{};
  if (text.empty() || inet_aton(text.c_str(), &a) == 0) return std::nullopt;
  // Converted to host order so that comparing the integers sorts by the first number, then the
  // second and so on.
  return ntohl(a.s_addr);
}

std::string CardAddressText(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

CardListText ParseCardListText(std::string_view text) {
  CardListText read;
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // A last line without a line feed ends at the end of the text: find gives npos and min brings
    // it back to the size. The next start then lies past the end and stops the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // Counted before empty lines are skipped, so that a fault names the line as an editor shows
    // it.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    const std::string where = "line " + std::to_string(number) + ": ";
    if (tab == std::string_view::npos) {
      read.faults.push_back(where + "no TAB after the address");
      continue;
    }
    const std::string addressText(line.substr(0, tab));
    const auto address = ParseCardAddress(addressText);
    if (!address) {
      read.faults.push_back(where + "\"" + addressText + "\" is not an IPv4 address");
      continue;
    }
    // Lines with the same address are both listed here; Insert drops the later one when Load adds
    // them. A line that ends at its TAB gives a card with an empty name.
    read.cards.push_back({*address, std::string(line.substr(tab + 1))});
  }
  return read;
}

std::string CardListFileText(const std::vector<ControlCard>& cards) {
  std::string text;
  for (const ControlCard& card : cards) text += CardAddressText(card.address) + "\t" + card.name + "\r\n";
  return text;
}

void ControlCardList::Open(const std::string& folder) {
  m_folder = folder;
  Load();
}

std::string ControlCardList::FilePath() const {
  return (std::filesystem::path(m_folder) / kCardListFileName).string();
}

// Adds to the cards already present and removes none; a card whose address is known keeps its
// present name. Old faults are cleared first, so an absent file leaves the fault list empty too.
void ControlCardList::Load() {
  m_faults.clear();
  std::error_code error;
  // The size is asked before anything is read, so an oversized file never reaches memory.
  const std::uintmax_t size = std::filesystem::file_size(FilePath(), error);
  if (error) return;
  if (size > kMaxFileBytes) {
    m_faults.push_back("the file is larger than " + std::to_string(kMaxFileBytes) + " bytes");
    return;
  }
  std::ifstream in(FilePath(), std::ios::binary);
  if (!in) return;
  std::ostringstream text;
  text << in.rdbuf();
  CardListText read = ParseCardListText(text.str());
  m_faults = std::move(read.faults);
  // Unsaved, since the cards have just come from the file; clients registered before the load hear
  // of each new card.
  for (const ControlCard& card : read.cards) Insert(card, CardAddressText(card.address), false);
}

bool ControlCardList::Save() const {
  const std::string path = FilePath();
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << CardListFileText(m_cards);
    if (!out.flush()) return false;
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

// `text` is the address as the clients will see it: Add passes the caller's own spelling, such as
// "10.1", whereas removals and renames report the full four-number form.
void ControlCardList::Insert(const ControlCard& card, const std::string& text, bool save) {
  const auto at = std::lower_bound(m_cards.begin(), m_cards.end(), card.address, ByAddress);
  if (at != m_cards.end() && at->address == card.address) return;  // keeps its name
  // lower_bound gave the first card with a higher address, so inserting there keeps the order
  // without a sort.
  m_cards.insert(at, card);
  if (save) Save();
  Notify(text, CardChange::kAdded);
}

void ControlCardList::Add(const std::string& address, const std::string& name, bool save) {
  const auto parsed = ParseCardAddress(address);
  if (!parsed) return;
  Insert({*parsed, name}, address, save);
}

void ControlCardList::AddByAddress(std::uint32_t address, const std::string& name, bool save) {
  Add(CardAddressText(address), name, save);
}

void ControlCardList::Remove(const std::string& address, bool save) {
  const auto parsed = ParseCardAddress(address);
  if (parsed) RemoveByAddress(*parsed, save);
}

void ControlCardList::RemoveByAddress(std::uint32_t address, bool save) {
  const auto at = std::lower_bound(m_cards.begin(), m_cards.end(), address, ByAddress);
  if (at == m_cards.end() || at->address != address) return;
  m_cards.erase(at);
  if (save) Save();
  Notify(CardAddressText(address), CardChange::kRemoved);
}

void ControlCardList::Rename(const std::string& address, const std::string& name, bool save) {
  const auto parsed = ParseCardAddress(address);
  if (parsed) RenameByAddress(*parsed, name, save);
}

void ControlCardList::RenameByAddress(std::uint32_t address, const std::string& name, bool save) {
  const auto at = std::lower_bound(m_cards.begin(), m_cards.end(), address, ByAddress);
  if (at == m_cards.end() || at->address != address) return;
  const bool differs = at->name != name;
  // The address, which is the sort key, stays the same, so the card can be changed in place.
  at->name = name;
  if (save) Save();
  if (differs) Notify(CardAddressText(address), CardChange::kRenamed);
}

// The pointer leads into the vector and is good only until a card is added or removed.
const ControlCard* ControlCardList::Find(std::uint32_t address) const {
  const auto at = std::lower_bound(m_cards.begin(), m_cards.end(), address, ByAddress);
  return at != m_cards.end() && at->address == address ? &*at : nullptr;
}

// Each pass collects its cards first: the list is not walked while it changes.
void ControlCardList::MergeFrom(const ControlCardList& other) {
  std::vector<ControlCard> added, kept, removed;
  for (const ControlCard& card : other.m_cards) (Find(card.address) ? kept : added).push_back(card);
  for (const ControlCard& card : m_cards) {
    if (!other.Find(card.address)) removed.push_back(card);
  }
  for (const ControlCard& card : added) AddByAddress(card.address, card.name, false);
  for (const ControlCard& card : kept) RenameByAddress(card.address, card.name, false);
  for (const ControlCard& card : removed) RemoveByAddress(card.address, false);
  m_faults = other.m_faults;
}

// The fresh list has no clients, so its loading is silent and notices come only from the merge. A
// file that cannot be read leaves the fresh list empty, and the merge then removes every card.
void ControlCardList::Reload() {
  ControlCardList fresh;
  fresh.Open(m_folder);
  MergeFrom(fresh);
}

// A second registration of the same client is ignored, so it hears each change once. The pointer
// is not owned and cannot be taken off again: the client must live as long as the list can change.
void ControlCardList::AddClient(IControlCardListClient* client) {
  if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end()) m_clients.push_back(client);
}

// Runs after the list has changed, so a client that looks at Cards sees the new state. A callback
// must not call AddClient with a new client, since growing the vector would invalidate this loop.
void ControlCardList::Notify(const std::string& address, CardChange change) {
  for (IControlCardListClient* client : m_clients) client->OnControlCardListChange(address, change);
}

}  // namespace lx::omniconfig
