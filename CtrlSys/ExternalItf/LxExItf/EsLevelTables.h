// The two tables of the ES-Bus interface, loaded once from the control database: the physical
// levels, by which an ES-Bus matrix, level number and port become a physical level ID and back
// (the matrix is the level's router ID, so that a level number means one router's level only),
// and the salvo list, whose entries map ES-Bus procedure numbers to salvos.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "Utilities/Db/LxDbUtils.h"

class CLogFileManager2;

namespace lx::esitf {

struct PhysLevelEntry {
  std::int32_t id = 0;
  std::int32_t router = 0;
  std::int32_t number = 0;
  std::int32_t inputStart = 0;
  std::int32_t inputEnd = -1;
  std::int32_t outputStart = 0;
  std::int32_t outputEnd = -1;
};

// A physical level as the ES-Bus side names it.
struct EsLevel {
  std::int32_t matrix = 0;
  std::int32_t level = 0;
};

class PhysLevelLookup {
 public:
  explicit PhysLevelLookup(CLogFileManager2* log = nullptr) : m_log(log) {}

  // Loads every physical level; sLxPhysLevel when there is none or a row is unreadable.
  LxStatus Load(CLxDbUtils::Target database);
  void SetEntries(std::vector<PhysLevelEntry> entries) { m_entries = std::move(entries); }

  // The physical level of that matrix and level number whose inputs hold the source (outputs the
  // destination, both for a crosspoint); nothing (and a line in the log) when none does.
  std::optional<std::int32_t> SourceLevelID(std::int32_t matrix, std::int32_t level, std::int32_t source) const;
  std::optional<std::int32_t> DestinationLevelID(std::int32_t matrix, std::int32_t level,
                                                 std::int32_t destination) const;
  std::optional<std::int32_t> CrosspointLevelID(std::int32_t matrix, std::int32_t level, std::int32_t source,
                                                std::int32_t destination) const;
  // The matrix and level number of a physical level ID.
  std::optional<EsLevel> LevelOf(std::int32_t physLevelId) const;

 private:
  template <class Fits>
  std::optional<std::int32_t> Find(std::int32_t matrix, std::int32_t level, Fits fits) const;
  void LogMiss(const char* lookup, std::int32_t matrix, std::int32_t level, const char* ports) const;

  CLogFileManager2* m_log;
  std::vector<PhysLevelEntry> m_entries;
};

class CSalvoLookup {
 public:
  // Loads the entries of one salvo list; false when the list could not be read (the table is
  // then empty).
  bool Load(CLxDbUtils::Target database, std::int32_t salvoList, CLogFileManager2* log);
  void SetEntries(std::map<std::int32_t, std::int32_t> entries) { m_salvos = std::move(entries); }
  // The salvo the list maps the procedure number to; nothing for a number it does not list.
  std::optional<std::int32_t> SalvoID(std::int32_t procedure) const;

 private:
  std::map<std::int32_t, std::int32_t> m_salvos;  // index -> salvo ID, the first entry of an index
};

}  // namespace lx::esitf
