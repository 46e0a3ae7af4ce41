// What the tieline monitor needs of its surroundings, so that it runs against the control
// database and the distributor in the program and against tables and fakes in its tests: the
// configuration queries, the system parameters and its log.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Interfaces/LxTypes.h"

struct ILxLocalDB6Itf;
class CLxLogFileWithEcho;

namespace lx::tieline {

using IdNameList = std::vector<std::pair<std::int32_t, std::string>>;

// The rows of an integer query, all of one column count, in one array: a start-up reads
// thousands of rows, and a row does not cost an allocation of its own.
class IntRows {
 public:
  class Row {
   public:
    Row(const std::int32_t* cells, std::size_t columns) : m_cells(cells), m_columns(columns) {}
    // The row's N cells, for a reader that names them, its width checked once for all of them:
    // a reader of another width is at fault and throws instead of reading into the next row.
    template <std::size_t N>
    std::array<std::int32_t, N> Cells() const {
      if (N != m_columns) {
        throw std::out_of_range("IntRows: a row of " + std::to_string(m_columns) + " columns read as " +
                                std::to_string(N));
      }
      std::array<std::int32_t, N> cells;
      std::copy_n(m_cells, N, cells.begin());
      return cells;
    }

   private:
    const std::int32_t* m_cells;
    std::size_t m_columns;
  };
  class Iterator {
   public:
    Iterator(const IntRows& rows, std::size_t at) : m_rows(&rows), m_at(at) {}
    Row operator*() const { return (*m_rows)[m_at]; }
    Iterator& operator++() {
      ++m_at;
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_at == b.m_at; }

   private:
    const IntRows* m_rows;
    std::size_t m_at;
  };

  // No rows, of `columns` columns.
  void Reset(std::size_t columns) {
    m_columns = columns;
    m_cells.clear();
  }
  void Reserve(std::size_t rows) { m_cells.reserve(rows * m_columns); }
  // Appends a row; false, nothing appended, when it has another column count than the rows.
  bool Add(std::span<const std::int32_t> row) {
    if (m_columns == 0 || row.size() != m_columns) return false;
    for (const std::int32_t cell : row) m_cells.push_back(cell);  // into the reserved space, not zeroed first
    return true;
  }
  std::size_t size() const { return m_columns == 0 ? 0 : m_cells.size() / m_columns; }
  bool empty() const { return m_cells.empty(); }
  Row operator[](std::size_t row) const { return {m_cells.data() + row * m_columns, m_columns}; }
  Iterator begin() const { return {*this, 0}; }
  Iterator end() const { return {*this, size()}; }

 private:
  std::size_t m_columns = 0;
  std::vector<std::int32_t> m_cells;
};

// The configuration database as the loaders read it. Each call answers an LxStatus (0 on
// success); a query with another column count than asked for yields no rows.
class CTielineConfigSource {
 public:
  virtual ~CTielineConfigSource() = default;
  // `rows` is emptied, of `columns` columns, and takes the query's rows.
  virtual LxStatus ReadIntTable(const std::string& sql, std::size_t columns, IntRows* rows) = 0;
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
  LxStatus ReadIntTable(const std::string& sql, std::size_t columns, IntRows* rows) override;
  LxStatus ReadIdNameList(const std::string& sql, IdNameList* rows) override;
  std::string SysParam(const std::string& name) override;
  std::int32_t DeviceForPort(std::int32_t level, std::int32_t input) override;
  std::vector<std::int32_t> SourceLevels(std::int32_t device) override;
  bool SourcePort(std::int32_t device, std::int32_t virtualLevel, std::int32_t* level, std::int32_t* input) override;

 private:
  ILxLocalDB6Itf* m_localDb;
};

// The monitor's log. "Watched" lines are composed only while someone watches the log live, and a
// line of several parts only when the log keeps its level. A line is handed over as a view: a log
// that keeps or passes it on copies it, one that drops it costs its writer no copy.
class CTielineLog {
 public:
  virtual ~CTielineLog() = default;
  virtual void Write(LxLocalLogMode level, std::string_view message) = 0;
  virtual bool IsWatched() const { return false; }
  // False only when a line of `level` would be dropped unseen.
  virtual bool Keeps(LxLocalLogMode) const { return true; }
};

// The log file with its telnet echo, under the monitor's source name.
class CEchoLog final : public CTielineLog {
 public:
  static constexpr const char* kSource = "TL-MON";
  explicit CEchoLog(CLxLogFileWithEcho* file) : m_file(file) {}
  void Write(LxLocalLogMode level, std::string_view message) override;
  bool IsWatched() const override;
  bool Keeps(LxLocalLogMode level) const override;

 private:
  CLxLogFileWithEcho* m_file;
};

}  // namespace lx::tieline
