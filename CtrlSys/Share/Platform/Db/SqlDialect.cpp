#include "Platform/Db/SqlDialect.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <cstdint>

namespace lx::db {
namespace {

enum class Tok { Word, Number, Text, Placeholder, QuotedName, Punct, Space };

struct Token {
  Tok kind;
  std::string text;  // Text: the value with quotes undone; QuotedName: the name without quotes
};

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#'; }
bool IsWordChar(char c) { return IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '$'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Reads a literal closed by `close`, where a doubled `close` stands for one.
bool ReadQuoted(std::string_view s, std::size_t& i, char close, std::string& value) {
  ++i;
  while (i < s.size()) {
    if (s[i] == close) {
      if (i + 1 < s.size() && s[i + 1] == close) {
        value += close;
        i += 2;
        continue;
      }
      ++i;
      return true;
    }
    value += s[i++];
  }
  return false;
}

bool Tokenise(std::string_view s, std::vector<Token>& out, std::string* error) {
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({Tok::Space, " "});
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      while (i < s.size() && s[i] != '\n') ++i;
      out.push_back({Tok::Space, " "});
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      std::size_t end = s.find("*/", i + 2);
      if (end == std::string_view::npos) {
        *error = "unterminated comment";
        return false;
      }
      i = end + 2;
      out.push_back({Tok::Space, " "});
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < s.size() && s[i + 1] == '\'' &&
                             (out.empty() || out.back().kind != Tok::Word))) {
      if (c != '\'') ++i;
      Token t{Tok::Text, {}};
      if (!ReadQuoted(s, i, '\'', t.text)) {
        *error = "unterminated text literal";
        return false;
      }
      out.push_back(std::move(t));
    } else if (c == '"' || c == '[') {
      Token t{Tok::QuotedName, {}};
      if (!ReadQuoted(s, i, c == '"' ? '"' : ']', t.text)) {
        *error = "unterminated quoted name";
        return false;
      }
      out.push_back(std::move(t));
    } else if (IsWordStart(c)) {
      std::size_t start = i;
      while (i < s.size() && IsWordChar(s[i])) ++i;
      out.push_back({Tok::Word, std::string(s.substr(start, i - start))});
    } else if (IsDigit(c) || (c == '.' && i + 1 < s.size() && IsDigit(s[i + 1]))) {
      std::size_t start = i;
      while (i < s.size() && (IsDigit(s[i]) || s[i] == '.')) ++i;
      out.push_back({Tok::Number, std::string(s.substr(start, i - start))});
    } else if (c == '?') {
      ++i;
      out.push_back({Tok::Placeholder, "?"});
    } else {
      ++i;
      out.push_back({Tok::Punct, std::string(1, c)});
    }
  }
  return true;
}

std::string Placeholder(Backend backend, std::size_t index) {
  // SQLite statements run on the native interface; the others go through SOCI's ":name" binding.
  return (backend == Backend::Sqlite ? "?" : ":p") + std::to_string(index);
}

std::string QuoteName(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += (c == '"') ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// An integer when it fits 64 bits, else a real; nullopt when not even a double holds it.
std::optional<Variant> NumberValue(const std::string& text, bool negative) {
  const char* end = text.data() + text.size();
  std::int64_t v = 0;
  if (auto [p, ec] = std::from_chars(text.data(), end, v); ec == std::errc() && p == end) {
    return Variant(negative ? -v : v);
  }
  double d = 0;
  if (auto [p, ec] = std::from_chars(text.data(), end, d); ec != std::errc() || p != end) return std::nullopt;
  return Variant(negative ? -d : d);
}

std::size_t NextSignificant(const std::vector<Token>& t, std::size_t i) {
  while (i < t.size() && t[i].kind == Tok::Space) ++i;
  return i;
}

bool TranslateExec(Backend backend, const std::vector<Token>& t, std::size_t i, TranslatedSql* out,
                   std::string* error) {
  i = NextSignificant(t, i);
  while (i < t.size() && (t[i].kind == Tok::Word || t[i].kind == Tok::QuotedName ||
                          (t[i].kind == Tok::Punct && t[i].text == "."))) {
    out->procedure += t[i++].text;
  }
  if (out->procedure.empty() || out->procedure.back() == '.') {
    *error = "Exec without a procedure name";
    return false;
  }
  bool expectValue = true;
  for (i = NextSignificant(t, i); i < t.size(); i = NextSignificant(t, i + 1)) {
    const Token& tok = t[i];
    if (!expectValue) {
      if (tok.kind != Tok::Punct || tok.text != ",") {
        *error = "Exec arguments must be separated by commas";
        return false;
      }
      expectValue = true;
      continue;
    }
    bool negative = false;
    std::size_t k = i;
    if (tok.kind == Tok::Punct && (tok.text == "-" || tok.text == "+")) {
      negative = tok.text == "-";
      k = NextSignificant(t, i + 1);
      if (k >= t.size() || t[k].kind != Tok::Number) {
        *error = "Exec argument sign without a number";
        return false;
      }
      i = k;
    }
    if (t[k].kind == Tok::Text) {
      out->values.emplace_back(t[k].text);
    } else if (t[k].kind == Tok::Number) {
      auto number = NumberValue(t[k].text, negative);
      if (!number) {
        *error = "Exec argument is a number out of range";
        return false;
      }
      out->values.push_back(std::move(*number));
    } else if (t[k].kind == Tok::Word && EqualsNoCase(t[k].text, "NULL")) {
      out->values.push_back(Variant::Null());
    } else {
      *error = "Exec argument is neither a text, a number nor NULL";
      return false;
    }
    expectValue = false;
  }
  if (expectValue && !out->values.empty()) {
    *error = "Exec argument list ends with a comma";
    return false;
  }
  if (backend == Backend::PostgreSql) {
    out->text = "SELECT * FROM " + out->procedure + "(";
    for (std::size_t n = 1; n <= out->values.size(); ++n) {
      out->text += (n > 1 ? ", " : "") + Placeholder(backend, n);
    }
    out->text += ")";
  } else if (backend == Backend::Odbc) {
    out->text = "EXEC " + out->procedure;
    for (std::size_t n = 1; n <= out->values.size(); ++n) out->text += (n > 1 ? ", " : " ") + Placeholder(backend, n);
  }
  return true;
}

}  // namespace

bool TranslateSql(Backend backend, std::string_view sql, const std::vector<Variant>& given,
                  TranslatedSql* out, std::string* error) {
  *out = TranslatedSql{};
  std::vector<Token> t;
  if (!Tokenise(sql, t, error)) return false;

  // A closing ";" is allowed; anything after it would be a second statement.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].kind == Tok::Punct && t[i].text == ";") {
      if (NextSignificant(t, i + 1) < t.size()) {
        *error = "more than one statement";
        return false;
      }
      t.resize(i);
      break;
    }
  }

  std::size_t first = NextSignificant(t, 0);
  if (first < t.size() && t[first].kind == Tok::Word &&
      (EqualsNoCase(t[first].text, "exec") || EqualsNoCase(t[first].text, "execute"))) {
    return TranslateExec(backend, t, first + 1, out, error);
  }

  const bool limitDialect = backend != Backend::Odbc;
  std::vector<std::pair<int, std::string>> pendingLimits;  // (paren depth, n)
  int depth = 0;
  std::size_t nextGiven = 0;
  std::string lastWord;
  std::string& o = out->text;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const Token& tok = t[i];
    if (tok.kind != Tok::Space && tok.kind != Tok::Word) lastWord.clear();
    switch (tok.kind) {
      case Tok::Text:
        out->values.emplace_back(tok.text);
        o += Placeholder(backend, out->values.size());
        break;
      case Tok::Placeholder:
        if (nextGiven >= given.size()) {
          *error = "more placeholders than values";
          return false;
        }
        out->values.push_back(given[nextGiven++]);
        o += Placeholder(backend, out->values.size());
        break;
      case Tok::QuotedName:
        o += QuoteName(tok.text);
        break;
      case Tok::Number:
        o += tok.text;
        if (i + 1 < t.size() && t[i + 1].kind == Tok::Word) o += ' ';
        break;
      case Tok::Word: {
        std::size_t n = NextSignificant(t, i + 1);
        if (limitDialect && EqualsNoCase(tok.text, "TOP") &&
            (EqualsNoCase(lastWord, "SELECT") || EqualsNoCase(lastWord, "DISTINCT") || EqualsNoCase(lastWord, "ALL")) &&
            n < t.size() && t[n].kind == Tok::Number) {
          pendingLimits.emplace_back(depth, t[n].text);
          i = n;  // the blank before the next token stays
          lastWord.clear();
          break;
        }
        lastWord = tok.text;
        o += tok.text;
        break;
      }
      case Tok::Punct:
        if (tok.text == "(") {
          ++depth;
        } else if (tok.text == ")") {
          while (!pendingLimits.empty() && pendingLimits.back().first == depth) {
            o += " LIMIT " + pendingLimits.back().second;
            pendingLimits.pop_back();
          }
          --depth;
        }
        o += tok.text;
        break;
      case Tok::Space:
        o += ' ';
        break;
    }
  }
  while (!pendingLimits.empty()) {
    o += " LIMIT " + pendingLimits.back().second;
    pendingLimits.pop_back();
  }
  if (nextGiven != given.size()) {
    *error = "fewer placeholders than values";
    return false;
  }
  return true;
}

}  // namespace lx::db
