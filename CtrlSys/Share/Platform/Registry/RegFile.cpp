/*
 * Parses .reg text into a tree of keys and values, and writes such a tree back as text. Parsing
 * decodes the input to UTF-8, cuts it into lines and applies sections and values in the order they
 * stand; what it cannot use is recorded as a problem and kept as a comment, and the parse goes on.
 * Text values are held as UTF-8, but their hexadecimal form in a file is UTF-16LE, so reading and
 * writing must convert the same types. Names are compared without regard to ASCII case throughout.
 */
#include "Platform/Registry/RegFile.h"

#include <algorithm>
#include <cstdio>

#include "Platform/Text/TextCodec.h"

namespace lx::reg {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kOldHeader = "REGEDIT4";
constexpr DWORD kSz = 1, kExpandSz = 2, kBinary = 3, kDword = 4, kMultiSz = 7;
constexpr std::size_t kWrapColumn = 77;

// Folds A to Z only, whatever the locale; other letters must match exactly. The ordering and the
// equality test both use it and have to agree, or a key could be found by one and missed by the
// other.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// ParseValueLine and FormatValue both ask here which hexadecimal data to convert; the data of
// other types passes through byte for byte.
bool IsUtf16Type(DWORD type) { return type == kSz || type == kExpandSz || type == kMultiSz; }

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualIgnoreCase(s.substr(0, prefix.size()), prefix);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = FoldCase(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::optional<DWORD> ParseHexNumber(std::string_view s) {
  // Eight digits fill the 32 bits exactly, so the shift below loses nothing. "1f" gives (1 << 4) |
  // 15 = 31.
  if (s.empty() || s.size() > 8) return std::nullopt;
  DWORD v = 0;
  for (char c : s) {
    int d = HexValue(c);
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<DWORD>(d);
  }
  return v;
}

// UTF-16LE bytes to UTF-8. Malformed input gives nullopt, or with `lenient` U+FFFD in its place.
std::optional<std::string> Utf16LeToUtf8(std::string_view bytes, bool lenient) {
  if (bytes.size() % 2 != 0 && !lenient) return std::nullopt;
  // The division rounds down, so with `lenient` an odd last byte is dropped; ParseRegText tests
  // for that case itself.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t k = 0; k < units.size(); ++k) {
    // Low byte first: 41 00 gives 0x0041. Without the casts a char of 0x80 or more could be
    // sign-extended and spoil the other half of the unit.
    units[k] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
  }
  if (lenient) return Utf16ToUtf8(units);
  return Utf16ToUtf8Strict(units);
}

// Stored (well-formed) UTF-8 to UTF-16LE bytes.
std::vector<std::uint8_t> Utf8ToUtf16Le(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const char16_t unit : Utf8ToUtf16(text)) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return out;
}

// Reads a quoted text starting at s[pos] == '"': \\ and \" are escapes, any other backslash is
// itself. Advances pos past the closing quote; nullopt when it is missing.
std::optional<std::string> ParseQuoted(std::string_view s, std::size_t& pos) {
  std::string out;
  for (std::size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      pos = i + 1;
      return out;
    }
    // Taking the escaped character here keeps the loop from seeing \" as the closing quote.
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) c = s[++i];
    out += c;
  }
  return std::nullopt;
}

// The inverse of ParseQuoted. Line breaks are not escaped, so they must be kept out beforehand:
// IsStorableName does it for names, FormatValue for text.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view s) {
  std::vector<std::uint8_t> out;
  s = Trim(s);
  // An empty list is valid and means no bytes, but "01," is not: the comma leaves an empty token
  // behind it.
  if (s.empty()) return out;
  while (true) {
    std::size_t comma = s.find(',');
    std::string_view token = Trim(s.substr(0, comma));
    // At most two digits, so the number fits the byte it is cast to.
    if (token.empty() || token.size() > 2) return std::nullopt;
    auto v = ParseHexNumber(token);
    if (!v) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(*v));
    if (comma == std::string_view::npos) return out;
    s.remove_prefix(comma + 1);
  }
}

struct ParsedValue {
  std::string name;
  bool remove = false;
  DWORD type = 0;
  std::vector<std::uint8_t> data;
};

// One value line; a message on failure.
std::optional<ParsedValue> ParseValueLine(std::string_view line, std::string& error) {
  ParsedValue v;
  std::size_t pos = 0;
  // "@" stands for the key's default value, whose name stays empty here; FormatValue turns an
  // empty name back into "@".
  if (line[0] == '@') {
    pos = 1;
  } else if (line[0] == '"') {
    auto name = ParseQuoted(line, pos);
    // The comma expression sets the message and returns nullopt in one statement; the other
    // failures below do the same.
    if (!name) return error = "unterminated value name", std::nullopt;
    if (!IsStorableName(*name)) return error = "value name is not UTF-8 text", std::nullopt;
    v.name = std::move(*name);
  } else {
    return error = "not a key section, value or comment", std::nullopt;
  }
  std::string_view rest = Trim(line.substr(pos));
  if (rest.empty() || rest[0] != '=') return error = "'=' expected after the value name", std::nullopt;
  std::string_view data = Trim(rest.substr(1));
  if (data == "-") {
    v.remove = true;
    return v;
  }
  if (!data.empty() && data[0] == '"') {
    std::size_t end = 0;
    auto text = ParseQuoted(data, end);
    if (!text || !Trim(data.substr(end)).empty()) return error = "malformed quoted text", std::nullopt;
    if (!IsValidUtf8(*text)) return error = "text is not UTF-8", std::nullopt;
    v.type = kSz;
    v.data.assign(text->begin(), text->end());
    // Stored text carries its terminating zero, which FormatValue looks for and drops before
    // quoting.
    v.data.push_back(0);
    return v;
  }
  if (StartsWithIgnoreCase(data, "dword:")) {
    auto n = ParseHexNumber(Trim(data.substr(6)));
    if (!n) return error = "dword: needs 1 to 8 hexadecimal digits", std::nullopt;
    v.type = kDword;
    // Stored low byte first: dword:00000102 becomes 02 01 00 00.
    for (int k = 0; k < 4; ++k) v.data.push_back(static_cast<std::uint8_t>(*n >> (8 * k)));
    return v;
  }
  std::string_view bytes;
  if (StartsWithIgnoreCase(data, "hex:")) {
    v.type = kBinary;
    bytes = data.substr(4);
  } else if (StartsWithIgnoreCase(data, "hex(")) {
    std::size_t close = data.find("):");
    // "hex(" takes four characters, so in "hex(2):" the parenthesis is at 5, the type is the one
    // character from 4, and the bytes begin at 7.
    auto type = close == std::string_view::npos ? std::nullopt : ParseHexNumber(data.substr(4, close - 4));
    if (!type) return error = "hex(<type>): expected", std::nullopt;
    v.type = *type;
    bytes = data.substr(close + 2);
  } else {
    return error = "unknown value format", std::nullopt;
  }
  auto raw = ParseHexBytes(bytes);
  if (!raw) return error = "malformed hexadecimal byte list", std::nullopt;
  if (IsUtf16Type(v.type)) {
    // Strict decoding, so broken text is refused rather than altered. The size changes with it: 41
    // 00 00 00 is stored as 41 00.
    auto text = Utf16LeToUtf8(std::string_view(reinterpret_cast<const char*>(raw->data()), raw->size()), false);
    if (!text) return error = "text is not UTF-16LE", std::nullopt;
    v.data.assign(text->begin(), text->end());
  } else {
    v.data = std::move(*raw);
  }
  return v;
}

std::string FormatValue(const Value& v) {
  std::string line = v.name.empty() ? "@=" : Quote(v.name) + "=";
  const auto& d = v.data;
  // The quoted form is used only when reading it back gives the same bytes: exactly one zero, at
  // the end, and no line break. Text that is empty of bytes, unterminated or holds an inner zero
  // is written as hex(1): instead.
  if (v.type == kSz && !d.empty() && d.back() == 0 &&
      std::none_of(d.begin(), d.end() - 1, [](std::uint8_t c) { return c == 0 || c == '\n' || c == '\r'; })) {
    return line + Quote(std::string_view(reinterpret_cast<const char*>(d.data()), d.size() - 1));
  }
  // A DWORD of any other length cannot be written as dword: and falls through to hex(4):, which
  // keeps its bytes as they are.
  if (v.type == kDword && d.size() == 4) {
    char hex[16];
    // The top byte is made unsigned before the shift, since 0x80 or more shifted by 24 would not
    // fit an int.
    std::snprintf(hex, sizeof hex, "dword:%08x", unsigned(d[0] | (d[1] << 8) | (d[2] << 16) | (unsigned(d[3]) << 24)));
    return line + hex;
  }
  char prefix[24];
  if (v.type == kBinary) {
    std::snprintf(prefix, sizeof prefix, "hex:");
  } else {
    std::snprintf(prefix, sizeof prefix, "hex(%x):", unsigned(v.type));
  }
  line += prefix;
  std::vector<std::uint8_t> bytes =
      IsUtf16Type(v.type) ? Utf8ToUtf16Le(std::string_view(reinterpret_cast<const char*>(d.data()), d.size())) : d;
  // Long byte lists wrap as Windows writes them: ",\" at the end, two spaces before the next line.
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char token[4];
    std::snprintf(token, sizeof token, "%02x%s", bytes[i], i + 1 < bytes.size() ? "," : "");
    // A token takes up to three columns ("0a,"), so a line breaks before it would pass column 77,
    // and the backslash comes after that. The first byte stays on the line of the name even when
    // the name alone is too long.
    if (line.size() + 3 > kWrapColumn && i > 0) {
      out += line + "\\\n";
      line = "  ";
    }
    line += token;
  }
  return out + line;
}

void FormatKey(std::string& out, const Key& key, const std::string& path, bool isRoot) {
  // The root exists anyway, so its section is written only when it holds something. Any other key
  // is written even when empty, because its section line is what creates it on reading.
  if (!isRoot || !key.values.empty() || !key.comments.empty()) {
    out += "[" + path + "]\n";
    for (const auto& c : key.comments) out += c + "\n";
    for (const auto& v : key.values) out += FormatValue(v) + "\n";
    out += "\n";
  }
  for (const auto& [name, sub] : key.subkeys) FormatKey(out, *sub, path + "\\" + sub->name, false);
}

}  // namespace

bool LessIgnoreCase::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return FoldCase(x) < FoldCase(y); });
}

bool EqualIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}

// The pointer leads into values, so it must not be kept across an addition or a deletion.
Value* Key::FindValue(std::string_view valueName) {
  auto it = std::find_if(values.begin(), values.end(), [&](const Value& v) { return EqualIgnoreCase(v.name, valueName); });
  return it == values.end() ? nullptr : &*it;
}

Key* Key::FindSubKey(std::string_view keyName) const {
  auto it = subkeys.find(keyName);
  return it == subkeys.end() ? nullptr : it->second.get();
}

// Finds or creates. An existing key keeps the spelling it was created with, whatever case keyName
// has.
Key& Key::SubKey(std::string_view keyName) {
  if (Key* k = FindSubKey(keyName)) return *k;
  auto key = std::make_unique<Key>();
  key->name = std::string(keyName);
  // key->name can be used beside std::move(key) because only the pointer changes hands; the Key it
  // points to stays where it is.
  return *subkeys.emplace(key->name, std::move(key)).first->second;
}

void Key::SetValue(Value value) {
  if (Value* v = FindValue(value.name)) {
    // Replacing keeps the value's place in the list and the first spelling of its name; only type
    // and data change.
    v->type = value.type;
    v->data = std::move(value.data);
  } else {
    values.push_back(std::move(value));
  }
}

bool Key::DeleteValue(std::string_view valueName) {
  auto it = std::find_if(values.begin(), values.end(), [&](const Value& v) { return EqualIgnoreCase(v.name, valueName); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}


bool IsStorableName(std::string_view name) {
  // The file format is made of lines, so a line break in a name would cut its section or value in
  // two.
  return name.find_first_of("\r\n") == std::string_view::npos && IsValidUtf8(name);
}

std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  // An empty path means the starting key itself and gives an empty list. Elsewhere an empty name
  // is refused, so "a\\b" with two separators and "a\" both give nullopt.
  if (path.empty()) return names;
  while (true) {
    std::size_t sep = path.find('\\');
    std::string_view name = path.substr(0, sep);
    if (name.empty() || !IsStorableName(name)) return std::nullopt;
    names.emplace_back(name);
    if (sep == std::string_view::npos) return names;
    path.remove_prefix(sep + 1);
  }
}

Document ParseRegText(std::string_view input, std::string_view rootName) {
  Document doc;
  // Declared outside the branch because input, and with it the entries of lines, may view this
  // buffer until the parse ends.
  std::string decoded;
  if (input.size() >= 2 && input[0] == '\xFF' && input[1] == '\xFE') {
    decoded = *Utf16LeToUtf8(input.substr(2), true);
    // The strict pass serves only to find out whether the lenient one had to replace something.
    // Line number 0 marks a problem of the file as a whole.
    if (input.size() % 2 != 0 || !Utf16LeToUtf8(input.substr(2), false)) {
      doc.problems.push_back({0, "the file is not well-formed UTF-16LE; unreadable characters became U+FFFD", ""});
    }
    input = decoded;
  } else if (input.substr(0, 3) == "\xEF\xBB\xBF") {
    input.remove_prefix(3);
  }

  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < input.size();) {
    std::size_t nl = input.find('\n', start);
    std::string_view line = input.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }

  // Null before the first section and after one that was refused or that deletes a key. Comments
  // then go to the preamble, and values are reported instead of landing in an earlier key.
  Key* current = nullptr;
  bool sawHeader = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int lineNumber = static_cast<int>(i) + 1;
    std::string_view first = Trim(lines[i]);
    if (first.empty()) continue;
    auto keep = [&](std::string_view comment) {
      (current ? current->comments : doc.preamble).emplace_back(comment);
    };
    if (first[0] == ';') {
      keep(first);
      continue;
    }
    // A value's data may continue on following lines after a trailing backslash.
    std::string logical(first);
    std::size_t last = i;
    if (first[0] != '[') {
      while (!logical.empty() && logical.back() == '\\' && last + 1 < lines.size()) {
        logical.pop_back();
        // Trimming removes the indent of wrapped lines, so the byte list joins without gaps.
        // `last` marks the final line taken in, and the loop resumes after it.
        logical += Trim(lines[++last]);
      }
    }
    auto problem = [&](std::string message) {
      doc.problems.push_back({lineNumber, std::move(message), logical});
      // Each raw line of the entry is kept, not the joined text, and the leading ";" makes it an
      // ordinary comment when the document is written and read again.
      for (std::size_t k = i; k <= last; ++k) {
        std::string_view raw = Trim(lines[k]);
        keep(raw.empty() ? std::string(";") : "; " + std::string(raw));
      }
    };
    std::string_view line = logical;
    // Only the first line that is neither blank nor a comment is tested. If it is not a header,
    // that is recorded and the line is still handled as a section or value.
    if (!sawHeader) {
      sawHeader = true;
      if (line == kHeader || line == kOldHeader) {
        i = last;
        continue;
      }
      doc.problems.push_back({lineNumber, "the file does not start with \"" + std::string(kHeader) + "\"", ""});
    }
    if (line[0] == '[') {
      bool remove = line.size() > 1 && line[1] == '-';
      // "[-R\a]" has 6 characters; dropping "[-" and "]" leaves the 3 of "R\a". Without a closing
      // bracket the path is empty and the section is refused below.
      std::string_view path = line.back() == ']' ? line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)) : "";
      std::size_t sep = path.find('\\');
      // No separator means the root itself, for which the list of names is empty.
      auto names = sep == std::string_view::npos ? std::optional<std::vector<std::string>>(std::vector<std::string>{})
                                                 : SplitKeyPath(path.substr(sep + 1));
      // Cleared before the checks, so that values under a refused section are not added to the key
      // of the section before it.
      current = nullptr;
      if (line.back() != ']' || !EqualIgnoreCase(path.substr(0, sep), rootName) || !names) {
        problem("not a key of " + std::string(rootName));
      } else if (remove && names->empty()) {
        problem("the hive's root cannot be deleted");
      } else if (remove) {
        Key* parent = &doc.root;
        // Walks to the parent with FindSubKey, which creates nothing; if an ancestor is missing
        // there is nothing to delete, and that is not a problem. Erasing the last name removes
        // everything below it too.
        for (std::size_t k = 0; parent && k + 1 < names->size(); ++k) parent = parent->FindSubKey((*names)[k]);
        if (parent) parent->subkeys.erase(names->back());
      } else {
        current = &doc.root;
        // Missing keys are created on the way. A section that appears twice leads to the same key,
        // where later values replace earlier ones of the same name.
        for (const auto& name : *names) current = &current->SubKey(name);
      }
    } else if (!current) {
      problem("value outside a readable key section");
    } else {
      std::string error;
      auto value = ParseValueLine(line, error);
      if (!value) {
        problem(error);
      } else if (value->remove) {
        // The result is ignored: deleting a value that is not there is no problem.
        current->DeleteValue(value->name);
      } else {
        current->SetValue({std::move(value->name), value->type, std::move(value->data)});
      }
    }
    i = last;
  }
  return doc;
}

std::string FormatRegText(const Document& doc, std::string_view rootName) {
  std::string out(kHeader);
  out += "\n\n";
  for (const auto& c : doc.preamble) out += c + "\n";
  // Comments ahead of the first section are read back into the preamble, so writing them here
  // keeps them in their place.
  if (!doc.preamble.empty()) out += "\n";
  FormatKey(out, doc.root, std::string(rootName), true);
  return out;
}

}  // namespace lx::reg
