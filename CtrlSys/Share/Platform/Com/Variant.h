// Variant: the VARIANT values that cross interfaces and fill query results, and ResultTable,
// the two-dimensional result of a query, indexed [column][row] as the callers index it.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Com/HResult.h"

// A date as OLE Automation keeps it: days since 30 December 1899, fractions are the time of day.
struct VariantDate {
  double days = 0.0;
  friend bool operator==(const VariantDate&, const VariantDate&) = default;
};

// The SQL NULL, distinct from an empty (never set) value.
struct VariantNull {
  friend bool operator==(const VariantNull&, const VariantNull&) = default;
};

class Variant {
 public:
  enum class Type { Empty, Null, Integer, Real, Bool, Text, Date };

  Variant() = default;
  Variant(VariantNull) : m_value(VariantNull{}) {}
  Variant(std::int64_t v) : m_value(v) {}
  Variant(std::int32_t v) : m_value(std::int64_t{v}) {}
  Variant(double v) : m_value(v) {}
  Variant(bool v) : m_value(v) {}
  Variant(std::string v) : m_value(std::move(v)) {}
  Variant(const char* v) : m_value(std::string(v)) {}
  Variant(VariantDate v) : m_value(v) {}

  static Variant Null() { return Variant(VariantNull{}); }

  Type GetType() const { return static_cast<Type>(m_value.index()); }
  bool IsEmpty() const { return GetType() == Type::Empty; }
  bool IsNull() const { return GetType() == Type::Null; }

  // Typed reads; each converts like VariantChangeType would (integer <-> real <-> bool, a
  // number's text, text parsed as a number) and fails with DISP_E_TYPEMISMATCH-like false when
  // the value cannot be converted (empty and null never convert).
  bool ToInt64(std::int64_t& out) const;
  bool ToInt32(std::int32_t& out) const;
  bool ToDouble(double& out) const;
  bool ToBool(bool& out) const;
  bool ToText(std::string& out) const;

  // The raw alternatives, for code that switches on the type.
  const std::int64_t* AsInteger() const { return std::get_if<std::int64_t>(&m_value); }
  const double* AsReal() const { return std::get_if<double>(&m_value); }
  const bool* AsBool() const { return std::get_if<bool>(&m_value); }
  const std::string* AsText() const { return std::get_if<std::string>(&m_value); }
  const VariantDate* AsDate() const { return std::get_if<VariantDate>(&m_value); }

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  std::variant<std::monostate, VariantNull, std::int64_t, double, bool, std::string, VariantDate> m_value;
};

// A query result: `columns` x `rows` values, column-major; `names` holds the column names.
class ResultTable {
 public:
  ResultTable() = default;
  ResultTable(std::size_t columns, std::size_t rows)
      : m_columns(columns), m_rows(rows), m_cells(columns * rows), m_names(columns) {}

  std::size_t ColumnCount() const { return m_columns; }
  std::size_t RowCount() const { return m_rows; }
  bool Empty() const { return m_rows == 0; }

  Variant& At(std::size_t column, std::size_t row) { return m_cells.at(column * m_rows + row); }
  const Variant& At(std::size_t column, std::size_t row) const { return m_cells.at(column * m_rows + row); }

  const std::string& ColumnName(std::size_t column) const { return m_names.at(column); }
  void SetColumnName(std::size_t column, std::string name) { m_names.at(column) = std::move(name); }
  const std::vector<std::string>& ColumnNames() const { return m_names; }

  friend bool operator==(const ResultTable&, const ResultTable&) = default;

 private:
  std::size_t m_columns = 0;
  std::size_t m_rows = 0;
  std::vector<Variant> m_cells;
  std::vector<std::string> m_names;
};
