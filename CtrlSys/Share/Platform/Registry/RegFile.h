// The in-memory form of one hive and its `.reg` text form ("Windows Registry Editor Version
// 5.00"): reading with a problem list instead of failing, writing canonically.
//
// Text values are UTF-8 in memory. In the file, a REG_SZ that is one line of text is written
// quoted; every other string value is written as hex(1)/hex(2)/hex(7) in UTF-16LE, as Windows
// does, so files exported on Windows read unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Com/WinTypes.h"

namespace lx::reg {

// Orders key names as the registry compares them: ignoring ASCII case.
struct LessIgnoreCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};
bool EqualIgnoreCase(std::string_view a, std::string_view b);

struct Value {
  std::string name;  // "" is the key's default value
  DWORD type = 0;
  std::vector<std::uint8_t> data;
  friend bool operator==(const Value&, const Value&) = default;
};

struct Key {
  std::string name;
  std::vector<Value> values;  // in the order written
  std::map<std::string, std::unique_ptr<Key>, LessIgnoreCase> subkeys;
  std::vector<std::string> comments;  // comment lines of this key's section, kept on rewrite

  Value* FindValue(std::string_view valueName);
  Key* FindSubKey(std::string_view keyName) const;
  // The sub-key of that name, created (with this spelling) when missing.
  Key& SubKey(std::string_view keyName);
  // Sets or replaces a value; a new one goes last.
  void SetValue(Value value);
  bool DeleteValue(std::string_view valueName);
};

struct Problem {
  int line = 0;
  std::string message;
  std::string text;
};

struct Document {
  Key root;
  std::vector<std::string> preamble;  // comments and unreadable lines outside any key section
  std::vector<Problem> problems;
};

// Reads a hive file whose sections all lie under `rootName` ("HKEY_LOCAL_MACHINE"). Accepts
// UTF-8 (with or without BOM) and UTF-16LE with BOM. Every line that cannot be read becomes a
// Problem and is kept as a comment, so that writing the document back loses none of the text.
Document ParseRegText(std::string_view text, std::string_view rootName);

// The file text of a document: header, kept comments, then every key in name order.
std::string FormatRegText(const Document& doc, std::string_view rootName);

// True when `name` can name a key or value: valid UTF-8 without line breaks.
bool IsStorableName(std::string_view name);

// Splits "A\B\C" into its names; nullopt when a name is empty or not storable. "" gives {}.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path);

}  // namespace lx::reg
