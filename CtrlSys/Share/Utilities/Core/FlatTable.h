// lx::FlatTable: a hash table of small keys and values kept in one array (open addressing with
// linear probing), for tables that are filled once and then looked up many times per request. A
// lookup reads one slot or a few neighbours where a node-based map follows two or three pointers,
// each a likely cache miss in a table of tens of thousands of entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace lx {

// Mixes the bits of `h` so that keys that differ in a few bits land far apart.
inline std::size_t MixHash(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::size_t>(h);
}

template <class Key, class Value, class Hash = std::hash<Key>>
class FlatTable {
 public:
  // Adds the entry, or replaces the value of a key already there.
  void InsertOrAssign(const Key& key, Value value) { *Place(key, nullptr) = std::move(value); }
  // Adds the entry unless the key is there already (whose value stays); whether it was added.
  bool Insert(const Key& key, Value value) {
    bool added = false;
    Value* slot = Place(key, &added);
    if (added) *slot = std::move(value);
    return added;
  }
  // The key's value, or null.
  const Value* Find(const Key& key) const {
    if (m_slots.empty()) return nullptr;
    for (std::size_t i = Hash{}(key) & Mask();; i = (i + 1) & Mask()) {
      const Slot& slot = m_slots[i];
      if (!slot.used) return nullptr;
      if (slot.key == key) return &slot.value;
    }
  }
  bool Contains(const Key& key) const { return Find(key) != nullptr; }
  std::size_t Size() const { return m_size; }

 private:
  struct Slot {
    Key key{};
    Value value{};
    bool used = false;
  };
  std::size_t Mask() const { return m_slots.size() - 1; }

  // The value slot of the key, made (default value) when it is new.
  Value* Place(const Key& key, bool* added) {
    if (2 * (m_size + 1) > m_slots.size()) Grow();  // at most half full: probes stay short
    for (std::size_t i = Hash{}(key) & Mask();; i = (i + 1) & Mask()) {
      Slot& slot = m_slots[i];
      if (slot.used && slot.key == key) return &slot.value;
      if (!slot.used) {
        slot.used = true;
        slot.key = key;
        ++m_size;
        if (added != nullptr) *added = true;
        return &slot.value;
      }
    }
  }
  void Grow() {
    std::vector<Slot> old(m_slots.empty() ? 16 : 2 * m_slots.size());
    old.swap(m_slots);
    m_size = 0;
    for (Slot& slot : old) {
      if (slot.used) *Place(slot.key, nullptr) = std::move(slot.value);
    }
  }

  std::vector<Slot> m_slots;  // a power of two in size
  std::size_t m_size = 0;
};

}  // namespace lx
