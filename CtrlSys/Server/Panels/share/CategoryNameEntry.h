// CCategoryNameEntry: a device named on a text panel by its category and suffix keys, or
// stepped through the category's devices with the page keys. It keeps the category, the name
// spelled so far with the length of each suffix in it, and whether the page keys step; it
// answers from the panel's local database (device type 1 sources, 2 destinations) and leaves
// what the named device is used for to its model. Not locked: its model calls it under the
// panel lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lx::panel {

class CButtonArray;
class CLx470xPanel;
class CSingleDstRoute;

class CCategoryNameEntry {
 public:
  static constexpr std::int32_t kSourceType = 1;
  static constexpr std::int32_t kDestinationType = 2;
  static constexpr std::int32_t DeviceType(bool source) { return source ? kSourceType : kDestinationType; }

  explicit CCategoryNameEntry(const CLx470xPanel& panel) : m_panel(panel) {}

  std::int32_t Category() const { return m_category; }
  bool HasCategory() const { return m_category != 0; }
  const std::string& Name() const { return m_name; }
  bool Scrolling() const { return m_scrolling; }
  void SetScrolling(bool on) { m_scrolling = on; }
  // A category chosen anew: no name yet, the page keys not stepping.
  void Choose(std::int32_t category);
  // Category and name cleared (the suffix lengths stay, as the clear key takes them back).
  void Clear();

  // The local database's index of the category; false without one.
  bool CategoryIndex(std::int32_t* index) const;
  // The suffix's text added to the name; nothing for an unknown or empty suffix.
  void AppendSuffix(std::int32_t suffixId);
  // The last suffix taken off the name; false when no suffix is left to take.
  bool RemoveLastSuffix();
  // The device the name spells in the category.
  bool FindDevice(std::int32_t* device) const;

  // The first step of the page keys from `device` (the preset source, kept even outside the
  // category, or the destination, kept only inside it): the name becomes that device's, else
  // the category's first device's. True when it started from `device`.
  bool StartScroll(std::int32_t type, std::int32_t device, bool* named);
  // The name moved one device on in the category (wrapping at the ends); false when it did not.
  bool Step(std::int32_t type, bool forward);
  // A page key: the first press starts from the route's preset source or destination (see
  // StartScroll) and steps on only when it started there; later presses step. `apply` runs for
  // each name reached.
  void Page(const CSingleDstRoute& route, bool source, bool forward, const std::function<void()>& apply);
  // The page keys' lamps: `lamp` while a category is chosen; while stepping, dark at an end of
  // the category unless scrolling goes on past it (and dark when the name is not found).
  void PageLamps(std::int32_t type, bool continuous, std::int32_t lamp, std::int32_t* up, std::int32_t* down) const;
  // The category keys' lamps: without a category the keys naming one for the side (parameter 1
  // sources, 2 destinations), with one the keys whose suffix continues the name.
  void SetKeyLamps(CButtonArray& buttons, bool source, std::int32_t lamp) const;
  // The category's name, then as much of the end of the name as fits in `width`, "_" behind;
  // blanks without a category; false (the line kept) when a look-up fails.
  bool NameLine(std::size_t width, std::string* line) const;

 private:
  bool NameFromDevice(std::int32_t index, std::int32_t device);

  const CLx470xPanel& m_panel;
  std::int32_t m_category = 0;
  std::string m_name;
  std::vector<std::int32_t> m_suffixLengths;
  bool m_scrolling = false;
};

}  // namespace lx::panel
