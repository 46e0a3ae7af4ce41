// CLxDbUtils: the typed readers through which components read the configuration catalogs, on a
// data object (anything answering ILxData), a local database object (anything with the same
// DoGenericSQL) or a connection made for the call. Results are LxStatus values; nothing throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxTypes.h"

using LxIntTable = std::vector<std::vector<std::int32_t>>;
using LxIdNameList = std::vector<std::pair<std::int32_t, std::string>>;
using LxIntList = std::vector<std::int32_t>;

class CLxDbUtils {
 public:
  // Runs SQL on a target. 0, 80 for no rows, 36 for any other failing HRESULT (also a target
  // that does not answer ILxData), 14 for an exception out of the call, 25 for a null argument.
  static LxStatus ReadFromDatabase(IUnknown* target, const std::string& connect, const std::string& sql,
                                   ResultTable* rows);

  // Typed readers on a data object; a null target means a connection made for the call. A row
  // array of another column count than the reader needs gives 57 with nothing read.
  static LxStatus ReadIntTable(IUnknown* target, const std::string& sql, std::size_t columns, LxIntTable* out);
  static LxStatus ReadIdNameList(IUnknown* target, const std::string& sql, LxIdNameList* out);
  static LxStatus ReadIntColumn(IUnknown* target, const std::string& sql, LxIntList* out);
  static LxStatus ReadInt(IUnknown* target, const std::string& sql, std::int32_t* out);
  static LxStatus ReadString(IUnknown* target, const std::string& sql, std::string* out);

  // The text of system parameter `name` (LX_SysParamByName): 80 when it does not exist, the
  // text left as it was when the value is empty.
  static LxStatus GetSysParam(const std::string& name, std::string* value);
  static LxStatus GetHostLocalLogMode(IUnknown* target, std::int32_t* mode);
  static LxStatus GetAppLocalLogMode(IUnknown* target, std::int32_t appId, std::int32_t* mode);
  static LxStatus GetHostID(IUnknown* target, const std::string& hostName, LxIntList* ids);
  // `condition` is SQL written by the caller ("WHERE ..."); its literals are bound. The table
  // must be a plain name.
  static LxStatus CountRows(IUnknown* target, const std::string& table, const std::string& condition,
                            std::int32_t* count);
  static bool IsKrEnabledForHost(IUnknown* target, const std::string& hostName);

  static std::string GetControlConnectString();
  static std::string GetControlAdminConnectString();
  static std::string GetErrorMsgsConnectString();

  // Appends the non-empty parts of `text` between occurrences of `delimiter`.
  static void SplitString(const std::string& text, char delimiter, std::vector<std::string>* parts);
  // Copies a non-empty text cell into `out`; anything else leaves `out` as it was.
  static void VariantToString(const Variant& cell, std::string* out);

  // A text as an SQL literal, its quotes doubled, so that the database binds it as one value.
  static std::string QuoteLiteral(const std::string& text);
};
