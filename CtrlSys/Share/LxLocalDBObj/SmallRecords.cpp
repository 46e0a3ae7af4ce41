#include "LxLocalDBObj/SmallRecords.h"

#include <mutex>
#include <shared_mutex>

#include "Utilities/Db/LxDbConn.h"
#include "Utilities/Db/LxDbUtils.h"

namespace {

struct ErrorText {
  std::string longText;
  std::string shortText;
};

// The process's error texts. A load reads them from the database under `loading` alone and puts
// them in place under the exclusive lock; lookups of every local database object of the process
// read under the shared one, so they never wait for the database.
struct ErrorTable {
  std::mutex loading;
  std::shared_mutex lock;
  std::map<std::int32_t, ErrorText> texts;
};

bool Loaded(ErrorTable& table) {
  std::shared_lock lock(table.lock);
  return !table.texts.empty();
}

ErrorTable& GetErrorTable() {
  static ErrorTable table;
  return table;
}

// The cell as an integer, or false for NULL and anything unreadable.
bool CellToInt(const Variant& cell, std::int32_t* out) { return !cell.IsNull() && cell.ToInt32(*out); }

bool GetText(std::int32_t code, std::string* text, std::string ErrorText::*which) {
  ErrorTable& table = GetErrorTable();
  std::shared_lock lock(table.lock);
  auto it = table.texts.find(code);
  if (it == table.texts.end()) {
    text->clear();
    return false;
  }
  *text = it->second.*which;
  return true;
}

}  // namespace

bool CLxErrorMessageArray::Load() {
  ErrorTable& table = GetErrorTable();
  std::lock_guard loading(table.loading);
  if (Loaded(table)) return true;
  ResultTable rows;
  HRESULT hr = E_FAIL;
  try {
    CLxDbConn conn;
    hr = conn.DoGenericSQLOwnConnection(
        CLxDbUtils::GetErrorMsgsConnectString(),
        "select ErrMsgs_ID, ErrMsgs_English, ErrMsgs_ShortEnglish, ErrMsgs_Other, ErrMsgs_ShortOther from ErrMsgs "
        "order by ErrMsgs_ID",
        &rows);
  } catch (...) {
    hr = E_FAIL;
  }
  if (FAILED(hr) || rows.ColumnCount() < 3) return false;
  std::map<std::int32_t, ErrorText> texts;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    std::int32_t code = 0;
    if (!CellToInt(rows.At(0, r), &code)) continue;
    ErrorText text;
    CLxDbUtils::VariantToString(rows.At(1, r), &text.longText);
    CLxDbUtils::VariantToString(rows.At(2, r), &text.shortText);
    texts.insert_or_assign(code, std::move(text));
  }
  std::unique_lock lock(table.lock);
  table.texts = std::move(texts);
  return true;
}

bool CLxErrorMessageArray::GetLongText(std::int32_t code, std::string* text) const {
  return GetText(code, text, &ErrorText::longText);
}

bool CLxErrorMessageArray::GetShortText(std::int32_t code, std::string* text) const {
  return GetText(code, text, &ErrorText::shortText);
}

bool CLxUserArray::Load() {
  m_oUsers.clear();
  ResultTable rows;
  HRESULT hr = E_FAIL;
  try {
    CLxDbConn conn;
    hr = conn.DoGenericSQL(CLxDbUtils::GetControlConnectString(),
                           "select LxUser_ID, LxUser_Name from LxUser order by LxUser_ID", &rows);
  } catch (...) {
    hr = E_FAIL;
  }
  if (FAILED(hr)) return hr == E_NOCURRENTRECORD;
  if (rows.ColumnCount() < 2) return false;
  std::int32_t id = 0;
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    CellToInt(rows.At(0, r), &id);  // a NULL ID keeps the one of the row before
    if (rows.At(1, r).IsNull()) continue;
    std::string name;
    CLxDbUtils::VariantToString(rows.At(1, r), &name);
    m_oUsers.insert_or_assign(id, std::move(name));
  }
  return true;
}

bool CLxUserArray::GetUserName(std::int32_t userId, std::string* name) const {
  auto it = m_oUsers.find(userId);
  if (it == m_oUsers.end()) {
    name->clear();
    return false;
  }
  *name = it->second;
  return true;
}

namespace SystemSalvo {

CSystemSalvo::CSystemSalvo(std::int32_t id, const std::string& name, const std::string& path) : m_lID(id) {
  try {
    m_tbsName = name;
    m_tbsPath = path;
  } catch (...) {
    m_tbsName.clear();
    m_tbsPath.clear();
  }
}

}  // namespace SystemSalvo
