/*
 * Keeps small text records in one folder of the install tree, and checks that folder before each
 * read or write. The settings functions sit on top of the plain record functions and turn a map
 * into "name=value" lines and back. A missing record and a refused one both come back as no text;
 * the log's failure count tells them apart.
 */
#include "InstallRecords.h"

#include <sstream>

#include "Platform/Sys/SafeFiles.h"

namespace lx::setup {

namespace {

// Whether the records folder is there (made with `create`) and root's alone.
bool RecordsFolderTrusted(SetupContext& c, bool create) {
  std::string error;
  if (OpenOwnFolderSafely(RecordsFolder(c), create, &error)) return true;
  // A folder that cannot be opened but gives no error text is passed over without a failure line.
  if (!error.empty()) c.log.Failure("The installation's records are refused: " + error);
  return false;
}

}  // namespace

std::filesystem::path RecordsFolder(const SetupContext& c) { return c.Install("setup"); }

std::optional<std::string> ReadInstallRecord(SetupContext& c, const std::string& name, const std::string& failure) {
  if (!RecordsFolderTrusted(c, false)) return std::nullopt;
  std::string error;
  std::optional<std::string> text = ReadFileSafely(RecordsFolder(c) / name, &error);
  if (!error.empty()) c.log.Failure(failure + ": " + error);
  return text;
}

bool WriteInstallRecord(SetupContext& c, const std::string& name, const std::string& text, const std::string& failure) {
  if (!RecordsFolderTrusted(c, true)) return false;
  std::string error;
  if (!WriteFileSafely(RecordsFolder(c) / name, text, WriteMode::Replace, 0644, &error)) {
    c.log.Failure(failure + ": " + error);
    return false;
  }
  return true;
}

std::optional<RecordedSettings> ReadRecordedSettings(SetupContext& c, const std::string& name, const std::string& failure) {
  const int failuresBefore = c.log.Failures();
  const std::optional<std::string> text = ReadInstallRecord(c, name, failure);
  if (c.log.Failures() != failuresBefore) return std::nullopt;
  RecordedSettings settings;
  std::istringstream lines(text.value_or(std::string()));
  for (std::string line; std::getline(lines, line);) {
    // The first '=' splits the line, so "a=b=c" stores "b=c" under "a". Lines without one are
    // skipped.
    if (const auto eq = line.find('='); eq != std::string::npos) settings[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return settings;
}

bool WriteRecordedSettings(SetupContext& c, const std::string& name, const RecordedSettings& settings,
                           const std::string& failure) {
  std::string text;
  for (const auto& [setting, value] : settings) text += setting + '=' + value + '\n';
  // The map's sorted order gives equal settings equal text, so an unchanged record is not
  // rewritten. No text never equals a string, so a missing record is written even for empty
  // settings.
  if (ReadInstallRecord(c, name, failure) == text) return true;
  return WriteInstallRecord(c, name, text, failure);
}

}  // namespace lx::setup
