#include "Utilities/Db/LxDbUtils.h"

#include <cctype>
#include <limits>

#include "Platform/Com/Unknown.h"
#include "Utilities/Db/LxDbConn.h"

namespace {

bool ToInt32(const Variant& cell, std::int32_t* out) {
  const std::int64_t* v = cell.AsInteger();
  if (v == nullptr || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max()) {
    return false;
  }
  *out = static_cast<std::int32_t>(*v);
  return true;
}

// Runs SQL on a data object, or on a connection made for the call when there is none.
LxStatus Run(IUnknown* target, const std::string& sql, ResultTable* rows) {
  CLxDbConn own;  // makes the host choice before the string is read
  return CLxDbUtils::ReadFromDatabase(target ? target : static_cast<IUnknown*>(&own),
                                      CLxDbConn::GetControlConnectString(), sql, rows);
}

// The common frame of the readers: run, check the shape, hand each row to `take`.
template <class Take>
LxStatus Read(IUnknown* target, const std::string& sql, std::size_t columns, bool firstRowOnly, Take take) {
  ResultTable rows;
  LxStatus status = Run(target, sql, &rows);
  if (status != sLxSuccess) return status;
  if (rows.ColumnCount() == 0 || rows.RowCount() == 0) return sLxConnectControlDB;
  if (columns != 0 && rows.ColumnCount() != columns) return sLxConnectControlDB;
  const std::size_t last = firstRowOnly ? 1 : rows.RowCount();
  for (std::size_t r = 0; r < last; ++r) {
    if (!take(rows, r)) return sLxConnectControlDB;
  }
  return sLxSuccess;
}

bool IsPlainName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

LxStatus CLxDbUtils::ReadFromDatabase(IUnknown* target, const std::string& connect, const std::string& sql,
                                      ResultTable* rows) {
  if (target == nullptr || rows == nullptr) return sLxInvalidArgument;
  *rows = ResultTable();
  try {
    ComPtr<ILxData> data;
    HRESULT hr = target->QueryInterface(ILxData::kIid, data.PutVoid());
    if (SUCCEEDED(hr)) hr = data->DoGenericSQL(connect, sql, rows);
    if (SUCCEEDED(hr)) return sLxSuccess;
    return hr == E_NOCURRENTRECORD ? sLxEmptyRecordSet : sLxUnknownCOMError;
  } catch (...) {
    return sLxUnknownSWError;
  }
}

LxStatus CLxDbUtils::ReadIntTable(IUnknown* target, const std::string& sql, std::size_t columns, LxIntTable* out) {
  if (out == nullptr || columns == 0) return sLxInvalidArgument;
  // A cell that is not an integer stays 0 and the reading goes on; the status tells of the last.
  bool lastFailed = false;
  LxStatus status = Read(target, sql, columns, false, [&](const ResultTable& t, std::size_t r) {
    auto& row = out->emplace_back(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) lastFailed = !ToInt32(t.At(c, r), &row[c]);
    return true;
  });
  return status == sLxSuccess && lastFailed ? sLxConnectControlDB : status;
}

LxStatus CLxDbUtils::ReadIdNameList(IUnknown* target, const std::string& sql, LxIdNameList* out) {
  if (out == nullptr) return sLxInvalidArgument;
  return Read(target, sql, 2, false, [&](const ResultTable& t, std::size_t r) {
    std::pair<std::int32_t, std::string> entry{0, {}};
    if (!ToInt32(t.At(0, r), &entry.first)) return false;
    VariantToString(t.At(1, r), &entry.second);
    out->push_back(std::move(entry));
    return true;
  });
}

LxStatus CLxDbUtils::ReadIntColumn(IUnknown* target, const std::string& sql, LxIntList* out) {
  if (out == nullptr) return sLxInvalidArgument;
  return Read(target, sql, 1, false, [&](const ResultTable& t, std::size_t r) {
    std::int32_t v = 0;
    if (!ToInt32(t.At(0, r), &v)) return false;
    out->push_back(v);
    return true;
  });
}

LxStatus CLxDbUtils::ReadInt(IUnknown* target, const std::string& sql, std::int32_t* out) {
  if (out == nullptr) return sLxInvalidArgument;
  LxIntList values;
  LxStatus status = ReadIntColumn(target, sql, &values);
  if (!values.empty()) *out = values.front();
  return status;
}

LxStatus CLxDbUtils::ReadString(IUnknown* target, const std::string& sql, std::string* out) {
  if (out == nullptr) return sLxInvalidArgument;
  ResultTable rows;
  LxStatus status = Run(target, sql, &rows);
  if (status != sLxSuccess) return status;
  if (rows.ColumnCount() != 1 || rows.RowCount() != 1) return sLxConnectControlDB;
  VariantToString(rows.At(0, 0), out);
  return sLxSuccess;
}

LxStatus CLxDbUtils::GetSysParam(const std::string& name, std::string* value) {
  return ReadString(nullptr, "Exec LX_SysParamByName " + QuoteLiteral(name), value);
}

LxStatus CLxDbUtils::GetHostLocalLogMode(IUnknown* target, std::int32_t* mode) {
  if (target == nullptr) return sLxInvalidArgument;
  return ReadInt(target, "SELECT Host_LocalLogMode FROM Host", mode);
}

LxStatus CLxDbUtils::GetAppLocalLogMode(IUnknown* target, std::int32_t appId, std::int32_t* mode) {
  if (target == nullptr) return sLxInvalidArgument;
  return ReadInt(target, "SELECT App_LocalLogMode FROM App WHERE App_ID=" + std::to_string(appId), mode);
}

LxStatus CLxDbUtils::GetHostID(IUnknown* target, const std::string& hostName, LxIntList* ids) {
  if (target == nullptr) return sLxInvalidArgument;
  return ReadIntColumn(target, "SELECT Host.Host_ID FROM Host WHERE Host_Name=" + QuoteLiteral(hostName), ids);
}

LxStatus CLxDbUtils::CountRows(IUnknown* target, const std::string& table, const std::string& condition,
                               std::int32_t* count) {
  if (target == nullptr || !IsPlainName(table)) return sLxInvalidArgument;
  return ReadInt(target, "SELECT COUNT(*) FROM " + table + " " + condition, count);
}

bool CLxDbUtils::IsKrEnabledForHost(IUnknown* target, const std::string& hostName) {
  if (target == nullptr) return true;
  std::string params;
  LxStatus status = ReadString(target, "SELECT Host_Params FROM Host WHERE Host_Name=" + QuoteLiteral(hostName), &params);
  return !(status == sLxSuccess && params.find("kr=off") != std::string::npos);
}

std::string CLxDbUtils::GetControlConnectString() { return CLxDbConn::GetControlConnectString(); }
std::string CLxDbUtils::GetControlAdminConnectString() { return CLxDbConn::GetControlAdminConnectString(); }
std::string CLxDbUtils::GetErrorMsgsConnectString() { return CLxDbConn::GetErrorMsgsConnectString(); }

void CLxDbUtils::SplitString(const std::string& text, char delimiter, std::vector<std::string>* parts) {
  if (parts == nullptr) return;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts->push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

void CLxDbUtils::VariantToString(const Variant& cell, std::string* out) {
  const std::string* text = cell.AsText();
  if (out != nullptr && text != nullptr && !text->empty()) *out = *text;
}

std::string CLxDbUtils::QuoteLiteral(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += (c == '\'') ? std::string("''") : std::string(1, c);
  return q + "'";
}
