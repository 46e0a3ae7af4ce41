// The control cards the operator works with over Ethernet: an IPv4 address and a name each,
// kept sorted by address (no two with one address) and stored in the card list file
// "OmniConfigCardList.cfg": one line per card, the dotted address, a TAB, the name, CR LF (only
// the first TAB of a line separates, so a name may hold one). Registered clients hear of every
// card added, renamed or removed. Not thread-safe: one thread (the interface's) uses a list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lx::omniconfig {

inline constexpr const char* kCardListFileName = "OmniConfigCardList.cfg";

enum class CardChange : std::uint32_t { kAdded = 0, kRenamed = 1, kRemoved = 2 };

class IControlCardListClient {
 public:
  virtual ~IControlCardListClient() = default;
  virtual void OnControlCardListChange(const std::string& address, CardChange change) = 0;
};

struct ControlCard {
  std::uint32_t address = 0;  // host order: the first number most significant
  std::string name;
  bool operator==(const ControlCard&) const = default;
};

// An address in the dotted forms the system's IPv4 parser takes ("10.1.2.30", also "10.1");
// nothing for a text that is none. Back as four decimal numbers.
std::optional<std::uint32_t> ParseCardAddress(const std::string& text);
std::string CardAddressText(std::uint32_t address);

// The card list file's text read: the cards in file order (the first of several lines with one
// address counts) and what was wrong with the lines left out ("line 3: no TAB after the
// address", "line 4: \"10.0.0\" is not an IPv4 address"). An empty line is no fault.
struct CardListText {
  std::vector<ControlCard> cards;
  std::vector<std::string> faults;
};
CardListText ParseCardListText(std::string_view text);
std::string CardListFileText(const std::vector<ControlCard>& cards);

class ControlCardList {
 public:
  ControlCardList() = default;
  virtual ~ControlCardList() = default;

  // The folder of the card list file, then Load.
  void Open(const std::string& folder);
  // Adds the file's cards (nothing saved); a file that cannot be read leaves the list as it
  // was. Its faults are kept for the caller to log.
  void Load();
  // Rewrites the file from the list (a new file moved over the old one, so that a reader never
  // sees half of it); false when it cannot be written, the list staying as it is.
  bool Save() const;
  // Nothing changes, and no client hears, when the address is present (Add) or absent
  // (Remove, Rename). A rename to the same name still saves but tells no one.
  void Add(const std::string& address, const std::string& name, bool save);
  void AddByAddress(std::uint32_t address, const std::string& name, bool save);
  void Remove(const std::string& address, bool save);
  void RemoveByAddress(std::uint32_t address, bool save);
  void Rename(const std::string& address, const std::string& name, bool save);
  void RenameByAddress(std::uint32_t address, const std::string& name, bool save);
  // Brings the list to the other's cards, telling the clients of each difference, unsaved.
  void MergeFrom(const ControlCardList& other);
  // The file read again into a fresh list and merged in: the clients hear what changed.
  virtual void Reload();

  void AddClient(IControlCardListClient* client);
  const std::vector<ControlCard>& Cards() const { return m_cards; }
  const ControlCard* Find(std::uint32_t address) const;
  std::string FilePath() const;
  const std::vector<std::string>& LastFaults() const { return m_faults; }

 private:
  void Notify(const std::string& address, CardChange change);
  void Insert(const ControlCard& card, const std::string& text, bool save);

  std::vector<ControlCard> m_cards;
  std::string m_folder;
  std::vector<IControlCardListClient*> m_clients;
  std::vector<std::string> m_faults;
};

}  // namespace lx::omniconfig
