// The translation between the router server's port numbers and a DHD router's own source and
// destination numbers, read from two text files per router ("<base>.src", "<base>.dst").
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>

// Router port to DHD number and back; each direction keeps the first entry of a key.
class CLxBidirectionalMap {
 public:
  struct Entry {
    std::int32_t number = 0;  // the other side's number
    std::int32_t extra = 0;   // kept, not used
  };

  virtual ~CLxBidirectionalMap() = default;
  void Insert(std::int32_t port, std::int32_t dhdNumber, std::int32_t extra);
  // The DHD number of a router port.
  std::optional<Entry> Lookup(std::int32_t port) const;
  // The router port of a DHD number.
  std::optional<Entry> ReverseLookup(std::int32_t dhdNumber) const;
  // The lowest router port with an entry.
  std::optional<std::int32_t> FirstPort() const;
  bool IsEmpty() const { return m_forward.empty(); }

 private:
  std::map<std::int32_t, Entry> m_forward;
  std::map<std::int32_t, Entry> m_reverse;
};

// One lookup file: two lines skipped, then lines of up to three integers (router port, DHD
// number, extra); numbers a line does not give keep those of the line before (0 at first).
class CLxLookupTableFileManager {
 public:
  explicit CLxLookupTableFileManager(std::string path) : m_path(std::move(path)) {}
  virtual ~CLxLookupTableFileManager() = default;
  // False when the file cannot be opened (the map stays as it was).
  bool Load(CLxBidirectionalMap& map) const;
  static void Read(std::istream& in, CLxBidirectionalMap& map);

 private:
  std::string m_path;
};

// Both maps of a router; a file that is missing or unreadable leaves its map empty.
class CLxLookupTable {
 public:
  explicit CLxLookupTable(const std::string& basePath);
  virtual ~CLxLookupTable() = default;
  const CLxBidirectionalMap& Sources() const { return m_sources; }
  const CLxBidirectionalMap& Destinations() const { return m_destinations; }

 private:
  CLxBidirectionalMap m_sources;
  CLxBidirectionalMap m_destinations;
};
