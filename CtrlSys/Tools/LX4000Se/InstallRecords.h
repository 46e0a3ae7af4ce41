// The installation's records: what root's setup trusts to choose what it enables, starts, loads
// and logs into (the start types, the units that ran, the firewall and the database chosen). They
// lie in <install root>/setup, a folder of root's alone outside every folder the services account
// writes; a folder of another owner, or one others may write, is refused and nothing in it used.
// Nothing the services account writes (its registry, its catalogs) stands in for them.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "SetupContext.h"

namespace lx::setup {

std::filesystem::path RecordsFolder(const SetupContext& c);
// The text of the record `name`; nothing when it is missing or refused (after a failure line
// that begins with `failure`).
std::optional<std::string> ReadInstallRecord(SetupContext& c, const std::string& name, const std::string& failure);
// Writes the record `name` whole; false after a failure line that begins with `failure`.
bool WriteInstallRecord(SetupContext& c, const std::string& name, const std::string& text, const std::string& failure);

// A record of settings, a "name=value" line each: an empty one when it is missing, nothing
// (after a failure line) when it is refused.
using RecordedSettings = std::map<std::string, std::string>;
std::optional<RecordedSettings> ReadRecordedSettings(SetupContext& c, const std::string& name, const std::string& failure);
bool WriteRecordedSettings(SetupContext& c, const std::string& name, const RecordedSettings& settings,
                           const std::string& failure);

}  // namespace lx::setup
