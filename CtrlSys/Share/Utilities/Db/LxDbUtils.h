// CLxDbUtils: the typed readers through which components read the configuration catalogs, on a
// data object (anything answering ILxData), a local database object (its DoGenericSQL) or a
// connection made for the call. Results are LxStatus values; nothing throws. Every function
// takes an optional log file manager last; only the runners write to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LXDBLib.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Interfaces/LxTypes.h"

class CLogFileManager2;

namespace LxDatasetUtils {

// One cell of a data set: the cell's database type fills one of the three values.
class CLxVariant {
 public:
  CLxVariant() = default;
  CLxVariant(const CLxVariant&) = default;
  CLxVariant& operator=(const CLxVariant&) = default;
  virtual ~CLxVariant() = default;

  std::int32_t m_lValue = 0;
  std::string m_strValue;
  bool m_bValue = false;

  friend bool operator==(const CLxVariant&, const CLxVariant&) = default;
};

}  // namespace LxDatasetUtils

using LxIntTable = std::vector<std::vector<std::int32_t>>;
using LxIdNameList = std::vector<std::pair<std::int32_t, std::string>>;
using LxIntList = std::vector<std::int32_t>;
using LxDataset = std::vector<std::vector<LxDatasetUtils::CLxVariant>>;

class CLxDbUtils {
 public:
  // Where a reader's SQL runs: a data object, a local database object, or (nullptr, also a null
  // data object) a connection made for the call. A null local database object gives 25.
  class Target {
   public:
    Target(std::nullptr_t) {}  // NOLINT: implicit, as the callers write it
    Target(IUnknown* data) : m_data(data) {}  // NOLINT
    Target(ILxLocalDB6Itf* localDb) : m_isLocalDb(true), m_localDb(localDb) {}  // NOLINT

    bool IsLocalDb() const { return m_isLocalDb; }
    IUnknown* Data() const { return m_data; }
    ILxLocalDB6Itf* LocalDb() const { return m_localDb; }

   private:
    bool m_isLocalDb = false;
    IUnknown* m_data = nullptr;
    ILxLocalDB6Itf* m_localDb = nullptr;
  };

  // The core runners. 0; 80 for no rows; 36 for any other failing HRESULT (also a data object
  // that does not answer ILxData); 14 for an exception out of the call; 25 for a null target or
  // null result.
  static LxStatus ReadFromDatabase(IUnknown* data, const std::string& connect, const std::string& sql,
                                   ResultTable* rows, CLogFileManager2* log = nullptr);
  static LxStatus ReadFromControlDatabase(ILxLocalDB6Itf* localDb, const std::string& connect, const std::string& sql,
                                          ResultTable* rows, CLogFileManager2* log = nullptr);
  // The same on the control catalog's read-only string, once the host choice has been made.
  static LxStatus ReadFromDatabase(Target target, const std::string& sql, ResultTable* rows,
                                   CLogFileManager2* log = nullptr);
  // A connection made for the call, opened with `connect`.
  static LxStatus ReadFromDatabase(const std::string& connect, const std::string& sql, ResultTable* rows,
                                   CLogFileManager2* log = nullptr);
  // The same on the ErrorMsgs catalog.
  static LxStatus ReadFromErrorMsgsDatabase(Target target, const std::string& sql, ResultTable* rows,
                                            CLogFileManager2* log = nullptr);

  // Typed readers. A row array of another column count than the reader needs gives 57 with
  // nothing read; a runner's failure is returned unchanged with the containers untouched.
  // Integer table: a NULL cell reads as 0. Another cell that is not an integer stays 0 and the
  // reading goes on (57 at the end) on a data object; on a local database object it stops the
  // reading with 57.
  static LxStatus ReadIntTable(Target target, const std::string& sql, std::size_t columns, LxIntTable* out,
                               CLogFileManager2* log = nullptr);
  static LxStatus ReadIdNameList(Target target, const std::string& sql, LxIdNameList* out,
                                 CLogFileManager2* log = nullptr);
  static LxStatus ReadDataset(Target target, const std::string& sql, LxDataset* out, CLogFileManager2* log = nullptr);
  static LxStatus ReadIntColumn(Target target, const std::string& sql, LxIntList* out,
                                CLogFileManager2* log = nullptr);
  // The first row's value; `out` is left as it was when nothing was read.
  static LxStatus ReadInt(Target target, const std::string& sql, std::int32_t* out, CLogFileManager2* log = nullptr);
  // Row 0, columns 0 to columns-1; a cell that is not an integer stops the reading with 25.
  static LxStatus ReadIntRow(Target target, const std::string& sql, std::size_t columns, LxIntList* out,
                             CLogFileManager2* log = nullptr);
  // Exactly one column and one row; an empty or NULL text leaves `out` as it was.
  static LxStatus ReadString(Target target, const std::string& sql, std::string* out, CLogFileManager2* log = nullptr);
  static LxStatus ReadErrorMsgsString(Target target, const std::string& sql, std::string* out,
                                      CLogFileManager2* log = nullptr);

  // The text of system parameter `name` (LX_SysParamByName) on a connection made for the call or
  // on a local database object: 80 when it does not exist, the text left as it was when the
  // value is empty.
  static LxStatus GetSysParam(const std::string& name, std::string* value, CLogFileManager2* log = nullptr);
  static LxStatus GetSysParam(ILxLocalDB6Itf* localDb, const std::string& name, std::string* value,
                              CLogFileManager2* log = nullptr);
  // On a data object; a null one gives 25.
  static LxStatus GetHostLocalLogMode(IUnknown* data, std::int32_t* mode, CLogFileManager2* log = nullptr);
  static LxStatus GetAppLocalLogMode(IUnknown* data, std::int32_t appId, std::int32_t* mode,
                                     CLogFileManager2* log = nullptr);
  static LxStatus GetHostID(IUnknown* data, const std::string& hostName, LxIntList* ids,
                            CLogFileManager2* log = nullptr);
  // (<table>_ID, <table>_<column>) of every row. Table and column must be plain names (25).
  static LxStatus ReadIdNameTable(IUnknown* data, const std::string& table, const std::string& column,
                                  LxIdNameList* out, CLogFileManager2* log = nullptr);
  // `condition` is SQL written by the caller ("WHERE ..."); its literals are bound. The table
  // must be a plain name (25).
  static LxStatus CountRows(IUnknown* data, const std::string& table, const std::string& condition,
                            std::int32_t* count, CLogFileManager2* log = nullptr);
  // False only when the host's parameters were read and contain "kr=off".
  static bool IsKrEnabledForHost(IUnknown* data, const std::string& hostName, CLogFileManager2* log = nullptr);

  static std::string GetControlConnectString();
  static std::string GetControlAdminConnectString();
  static std::string GetErrorMsgsConnectString();

  // Appends the non-empty parts of `text` between occurrences of `delimiter`.
  static void SplitString(const std::string& text, char delimiter, std::vector<std::string>* parts);
  // Copies a non-empty text cell into `out`; anything else leaves `out` as it was.
  static void VariantToString(const Variant& cell, std::string* out);
  // Every cell as an integer (0 where it is not one) appended to `out`; the array is emptied.
  // 83 when the array has no cell.
  static LxStatus ArrayToIntRows(ResultTable* rows, LxIntTable* out);
  // Appends one row per array row: integers, texts and flags by the cell's type, the defaults
  // for any other (NULL among them).
  static bool ArrayToDataset(const ResultTable& rows, LxDataset* out);

  // A text as an SQL literal, its quotes doubled, so that the database binds it as one value.
  static std::string QuoteLiteral(const std::string& text);
};
