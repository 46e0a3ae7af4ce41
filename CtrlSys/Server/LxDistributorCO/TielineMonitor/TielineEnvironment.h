// What the tieline monitor needs of its surroundings, so that it runs against the control
// database and the distributor in the program and against tables and fakes in its tests: the
// configuration queries, the system parameters and its log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Interfaces/LxTypes.h"

struct ILxLocalDB6Itf;
class CLxLogFileWithEcho;

namespace lx::tieline {

using IntTable = std::vector<std::vector<std::int32_t>>;
using IdNameList = std::vector<std::pair<std::int32_t, std::string>>;

// The configuration database as the loaders read it. Each call answers an LxStatus (0 on
// success); a query with another column count than asked for yields no rows.
class CTielineConfigSource {
 public:
  virtual ~CTielineConfigSource() = default;
  virtual LxStatus ReadIntTable(const std::string& sql, std::size_t columns, IntTable* rows) = 0;
  virtual LxStatus ReadIdNameList(const std::string& sql, IdNameList* rows) = 0;
  // The text of a system parameter; empty when it is missing.
  virtual std::string SysParam(const std::string& name) = 0;
  // Source devices: the device on a router input (0 when none), a device's source levels and
  // its input on one of them.
  virtual std::int32_t DeviceForPort(std::int32_t level, std::int32_t input) = 0;
  virtual std::vector<std::int32_t> SourceLevels(std::int32_t device) = 0;
  virtual bool SourcePort(std::int32_t device, std::int32_t virtualLevel, std::int32_t* level, std::int32_t* input) = 0;
};

// The configuration through the local database object and the preset mapper.
class CLocalDbConfigSource final : public CTielineConfigSource {
 public:
  explicit CLocalDbConfigSource(ILxLocalDB6Itf* localDb) : m_localDb(localDb) {}
  LxStatus ReadIntTable(const std::string& sql, std::size_t columns, IntTable* rows) override;
  LxStatus ReadIdNameList(const std::string& sql, IdNameList* rows) override;
  std::string SysParam(const std::string& name) override;
  std::int32_t DeviceForPort(std::int32_t level, std::int32_t input) override;
  std::vector<std::int32_t> SourceLevels(std::int32_t device) override;
  bool SourcePort(std::int32_t device, std::int32_t virtualLevel, std::int32_t* level, std::int32_t* input) override;

 private:
  ILxLocalDB6Itf* m_localDb;
};

// The monitor's log. "Watched" lines are composed only while someone watches the log live. A
// line is handed over as a view: a log that keeps or passes it on copies it, one that drops it
// costs its writer no copy.
class CTielineLog {
 public:
  virtual ~CTielineLog() = default;
  virtual void Write(LxLocalLogMode level, std::string_view message) = 0;
  virtual bool IsWatched() const { return false; }
};

// The log file with its telnet echo, under the monitor's source name.
class CEchoLog final : public CTielineLog {
 public:
  static constexpr const char* kSource = "TL-MON";
  explicit CEchoLog(CLxLogFileWithEcho* file) : m_file(file) {}
  void Write(LxLocalLogMode level, std::string_view message) override;
  bool IsWatched() const override;

 private:
  CLxLogFileWithEcho* m_file;
};

}  // namespace lx::tieline
