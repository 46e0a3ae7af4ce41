#include "Platform/Bus/Marshal.h"

namespace lx::bus {

void Write(Message& m, const std::string& v) { m << v; }

bool TryRead(Message& m, std::string& v) { return TryReadBasic(m, v); }

void OpenRecord(Message& m, const std::string& signature) {
  // openStruct wants the contents without the parentheses.
  m.openStruct(signature.substr(1, signature.size() - 2));
}

void CloseRecord(Message& m) { m.closeStruct(); }

bool EnterRecord(Message& m, const std::string& signature) {
  return static_cast<bool>(m.enterStruct(signature.substr(1, signature.size() - 2)));
}

void ExitRecord(Message& m) { m.exitStruct(); }

void Write(Message& m, const Variant& v) {
  std::int64_t integer = 0;
  double real = 0.0;
  std::string text;
  switch (v.GetType()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
      break;
    case Variant::Type::Integer:
      integer = *v.AsInteger();
      break;
    case Variant::Type::Bool:
      integer = *v.AsBool() ? 1 : 0;
      break;
    case Variant::Type::Real:
      real = *v.AsReal();
      break;
    case Variant::Type::Date:
      real = v.AsDate()->days;
      break;
    case Variant::Type::Text:
      text = *v.AsText();
      break;
  }
  OpenRecord(m, Signature<Variant>::Get());
  m << static_cast<std::uint8_t>(v.GetType()) << integer << real << text;
  CloseRecord(m);
}

bool TryRead(Message& m, Variant& v) {
  if (!EnterRecord(m, Signature<Variant>::Get())) return false;
  std::uint8_t kind = 0;
  std::int64_t integer = 0;
  double real = 0.0;
  std::string text;
  m >> kind >> integer >> real >> text;
  if (!m) throw BadData("truncated Variant");
  ExitRecord(m);
  switch (static_cast<Variant::Type>(kind)) {
    case Variant::Type::Empty: v = Variant(); break;
    case Variant::Type::Null: v = Variant::Null(); break;
    case Variant::Type::Integer: v = Variant(integer); break;
    case Variant::Type::Bool: v = Variant(integer != 0); break;
    case Variant::Type::Real: v = Variant(real); break;
    case Variant::Type::Date: v = Variant(VariantDate{real}); break;
    case Variant::Type::Text: v = Variant(std::move(text)); break;
    default: throw BadData("unknown Variant kind " + std::to_string(kind));
  }
  return true;
}

std::size_t WireBound(const Variant& v) {
  const std::size_t text = v.GetType() == Variant::Type::Text ? v.AsText()->size() : 0;
  return kRecordWireBound + 1 + 15 + 15 + 8 + text;
}

std::size_t WireBound(const ResultTable& v) {
  std::size_t n = kRecordWireBound + 15 + 15 + WireBound(v.ColumnNames()) + 14;
  for (std::size_t c = 0; c < v.ColumnCount(); ++c) {
    for (std::size_t r = 0; r < v.RowCount(); ++r) n += WireBound(v.At(c, r));
  }
  return n;
}

void Write(Message& m, const ResultTable& v) {
  OpenRecord(m, Signature<ResultTable>::Get());
  m << static_cast<std::uint64_t>(v.ColumnCount()) << static_cast<std::uint64_t>(v.RowCount());
  Write(m, v.ColumnNames());
  m.openContainer(Signature<Variant>::Get());
  for (std::size_t c = 0; c < v.ColumnCount(); ++c) {
    for (std::size_t r = 0; r < v.RowCount(); ++r) Write(m, v.At(c, r));
  }
  m.closeContainer();
  CloseRecord(m);
}

bool TryRead(Message& m, ResultTable& v) {
  if (!EnterRecord(m, Signature<ResultTable>::Get())) return false;
  std::uint64_t columns = 0, rows = 0;
  m >> columns >> rows;
  std::vector<std::string> names;
  std::vector<Variant> cells;
  Read(m, names);
  Read(m, cells);
  ExitRecord(m);
  // The counts come from the peer: check them against what actually arrived before sizing.
  if (names.size() != columns || (columns != 0 && rows > cells.size() / columns) ||
      columns * rows != cells.size()) {
    throw BadData("result table sizes do not match its cells");
  }
  ResultTable table(columns, rows);
  for (std::size_t c = 0; c < columns; ++c) {
    table.SetColumnName(c, std::move(names[c]));
    for (std::size_t r = 0; r < rows; ++r) table.At(c, r) = std::move(cells[c * rows + r]);
  }
  v = std::move(table);
  return true;
}

}  // namespace lx::bus
