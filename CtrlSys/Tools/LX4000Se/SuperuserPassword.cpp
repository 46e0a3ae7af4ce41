/*
 * Takes the superuser's password from the environment or from a one-line pgpass file, and writes
 * that file. Writing and lookup build the same four-field key from the options, so a kept password
 * is found again only under the key it was stored with. Reading goes through one parser that
 * undoes the escaping done on writing. A password in the environment takes precedence over the
 * file, and without one nothing is written.
 */
#include "SuperuserPassword.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "HostFiles.h"
#include "Platform/Sys/SafeFiles.h"

namespace lx::setup {

namespace {

// The password as its caller gives it: PGPASSWORD, which libpq's own tools read too.
std::optional<std::string> GivenPassword() {
  const char* password = std::getenv("PGPASSWORD");
  // A variable set to the empty string counts as not given, so it neither hides a kept password
  // nor replaces it.
  if (!password || !*password) return std::nullopt;
  return std::string(password);
}

// The fields of a pgpass line that name what the password is for: libpq's own names for the
// local socket ("localhost") and the default port.
std::vector<std::string> Key(const SetupOptions& o) {
  // In the order of the pgpass fields, since the lookup compares by position: no server, port 0
  // and "postgres" give localhost, 5432, *, postgres.
  return {o.dbServer.empty() ? "localhost" : o.dbServer, std::to_string(o.dbPort != 0 ? o.dbPort : 5432), "*",
          o.dbSuperuser};
}

std::string Escaped(const std::string& field) {
  std::string out;
  for (char ch : field) {
    if (ch == ':' || ch == '\\') out += '\\';
    out += ch;
  }
  return out;
}

// The fields of a pgpass line, unescaped.
std::vector<std::string> Fields(const std::string& line) {
  // Starts with one empty field, so a line with four unescaped colons gives five fields, even
  // where some are empty.
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < line.size(); ++i) {
    // An escaped character is taken literally: "a\:b" stays one field, "a:b". A backslash that
    // ends the line has nothing to escape and is kept itself.
    if (line[i] == '\\' && i + 1 < line.size()) {
      fields.back() += line[++i];
    } else if (line[i] == ':') {
      fields.emplace_back();
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
}

// The kept lines' fields; none when nothing is kept, or after a failure line.
std::vector<std::vector<std::string>> KeptLines(SetupContext& c) {
  const std::filesystem::path file = c.Host(kSuperuserPasswordFile);
  std::string error;
  const std::optional<std::string> text = ReadFileSafely(file, &error);
  // No text and no error means that nothing is kept, which is no failure.
  if (!text && !error.empty()) c.log.Failure("Cannot read the superuser's password kept in " + file.string() + ": " + error);
  std::vector<std::vector<std::string>> kept;
  std::istringstream lines(text.value_or(std::string()));
  for (std::string line; std::getline(lines, line);) {
    if (std::vector<std::string> fields = Fields(line); fields.size() == 5) kept.push_back(std::move(fields));
  }
  return kept;
}

}  // namespace

std::string SuperuserPasswordHint(SetupContext& c, const SetupOptions& o) {
  if (GivenPassword()) return "";
  const std::string give = "give it once in PGPASSWORD (PGPASSWORD=... LX4000Se /db; to finish an upgrade apt left "
                           "unconfigured, PGPASSWORD=... dpkg --configure -a)";
  if (SuperuserPassword(c, o).empty()) {
    return "No password is kept for the superuser " + o.dbSuperuser + ": where the server asks for one, " + give +
           "; later runs take it from " + kSuperuserPasswordFile;
  }
  return "The superuser " + o.dbSuperuser + " was not let in with the password kept in " + kSuperuserPasswordFile +
         ": where it was changed on the server since, " + give + ", and it is kept in place of the old one";
}

std::string SuperuserPassword(SetupContext& c, const SetupOptions& o) {
  if (const std::optional<std::string> given = GivenPassword()) return *given;
  const std::vector<std::string> key = Key(o);
  for (const std::vector<std::string>& fields : KeptLines(c)) {
    // Compares the first four fields; "*" must match as text, not as a wildcard. KeptLines lets
    // through only lines of five fields, so the comparison stays in bounds and the last field is
    // the password.
    if (std::equal(key.begin(), key.end(), fields.begin())) return fields.back();
  }
  return "";
}

std::optional<SetupOptions> KeptSuperuserServer(SetupContext& c) {
  const std::vector<std::vector<std::string>> kept = KeptLines(c);
  // The checks on length and digits come before std::stoi, which therefore neither throws nor
  // overflows: 99999 is converted, then refused as above 65535.
  if (kept.size() != 1 || kept[0][3].empty() || kept[0][1].empty() || kept[0][1].size() > 5 ||
      kept[0][1].find_first_not_of("0123456789") != std::string::npos || std::stoi(kept[0][1]) > 65535) {
    return std::nullopt;
  }
  SetupOptions o = c.options;
  o.dbServer = kept[0][0] == "localhost" ? std::string() : kept[0][0];
  o.dbPort = std::stoi(kept[0][1]);
  o.dbSuperuser = kept[0][3];
  return o;
}

bool KeepSuperuserPassword(SetupContext& c, const SetupOptions& o) {
  const std::optional<std::string> given = GivenPassword();
  if (!given) return true;
  std::string line;
  for (const std::string& field : Key(o)) line += Escaped(field) + ":";
  line += Escaped(*given) + "\n";
  const std::filesystem::path file = c.Host(kSuperuserPasswordFile);
  std::string error;
  const std::optional<std::string> kept = ReadFileSafely(file, &error);
  // The same line again leaves the file untouched and logs nothing.
  if (kept == line) return true;
  if (!MakeFolder(c, file.parent_path(), std::filesystem::perms(0700))) return false;
  if (!WriteFileSafely(file, line, WriteMode::Replace, 0600, &error)) {
    c.log.Failure("Cannot keep the superuser's password in " + file.string() + ": " + error);
    return false;
  }
  c.log.Print("The superuser's password is kept for later runs in " + file.string() + " (root's alone)");
  return true;
}

}  // namespace lx::setup
