/*
 * Puts values into D-Bus messages and takes them out again, for the types that need more than a
 * single stream operator. Each TryRead mirrors its Write field by field, so the two must change
 * together, along with the Signature and WireBound of the same type. Fixed-size lists go through
 * sd-bus directly as one block, while records, variants and tables are built from sdbus-c++
 * containers. A value that is absent makes TryRead return false; contents that contradict
 * themselves throw BadData.
 */
#include "Platform/Bus/Marshal.h"

#include <systemd/sd-bus.h>

namespace lx::bus {

namespace {

// sdbus-c++ has no call for arrays as one block; its message keeps the sd-bus message for the
// classes built on it.
struct RawMessage : sdbus::Message {
  // A pointer to the protected member, named through this derived class, has the base's member
  // type, so it applies to any Message without casting m to RawMessage.
  static sd_bus_message* Of(Message& m) { return static_cast<sd_bus_message*>(m.*(&RawMessage::msg_)); }
};

void StoreUint32(std::uint8_t* p, std::uint32_t v) { StorePacked(p, v); }

std::uint32_t LoadUint32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  LoadPacked(p, v);
  return v;
}

}  // namespace

// The pointer leads into the message's own memory. sd-bus returns a negative errno and createError
// takes a positive one, hence -r.
std::uint8_t* AppendByteArray(Message& m, std::size_t bytes) {
  void* room = nullptr;
  const int r = sd_bus_message_append_array_space(RawMessage::Of(m), 'y', bytes, &room);
  if (r < 0) throw sdbus::createError(-r, "Failed to append a packed list");
  return static_cast<std::uint8_t*>(room);
}

// Three little-endian uint32 at offsets 0, 4 and 8. Three elements of 20 bytes give fingerprint,
// 20, 3, and the whole list takes 12 + 60 = 72 bytes.
void WritePackedHeader(std::uint8_t* p, std::uint32_t fingerprint, std::size_t elementSize, std::size_t count) {
  StoreUint32(p, fingerprint);
  StoreUint32(p + 4, static_cast<std::uint32_t>(elementSize));
  StoreUint32(p + 8, static_cast<std::uint32_t>(count));
}

std::size_t CheckPackedList(const std::uint8_t* data, std::size_t bytes, std::uint32_t fingerprint,
                            std::size_t elementSize, const char* record) {
  const std::string what = std::string("packed list of ") + record;
  // Must come first: the loads below read all 12 header bytes.
  if (bytes < kPackedHeaderBytes) {
    throw BadData(what + ": " + std::to_string(bytes) + " bytes, shorter than its header");
  }
  if (LoadUint32(data) != fingerprint || LoadUint32(data + 4) != elementSize) {
    throw BadData(what + ": packed for another layout of the record");
  }
  const std::size_t count = LoadUint32(data + 8);
  // Dividing first keeps the product from wrapping on a huge count; the product then catches
  // missing or surplus bytes. With 72 bytes and elements of 20, 60 / 20 allows 3: a count of 4
  // fails the division, and 2 fails because 40 is not 60. elementSize must not be zero.
  if (count > (bytes - kPackedHeaderBytes) / elementSize ||
      count * elementSize != bytes - kPackedHeaderBytes) {
    throw BadData(what + ": " + std::to_string(count) + " elements in " + std::to_string(bytes) + " bytes");
  }
  return count;
}

void AppendBlock(Message& m, char type, const void* data, std::size_t bytes) {
  const int r = sd_bus_message_append_array(RawMessage::Of(m), type, data, bytes);
  if (r < 0) throw sdbus::createError(-r, "Failed to append an array");
}

// On success data points into the message, so it has to be copied out while the message lives.
bool TryReadBlock(Message& m, char type, const void*& data, std::size_t& bytes) {
  // 0 at the end of an enclosing array, negative for a value of another type.
  return sd_bus_message_read_array(RawMessage::Of(m), type, &data, &bytes) > 0;
}

// Has to run before the message is sent, since sd-bus refuses changes to a sealed one.
void DisableAutoStart(Message& m) {
  const int r = sd_bus_message_set_auto_start(RawMessage::Of(m), 0);
  if (r < 0) throw sdbus::createError(-r, "Failed to mark a call for no activation");
}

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

// The signature is fixed, so all four fields are written whatever the kind, the unused ones as
// zero or empty text. A true Bool travels as its kind, 1, 0.0 and "".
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
  // The kind is a raw byte from the sender, so a value outside the enum has to end in default.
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

// The kind takes 1 byte, the integer and the real 8 each plus up to 7 of padding, and the text 8
// besides its characters. An Empty variant is bounded by 7 + 1 + 15 + 15 + 8 = 46 bytes, a text of
// 10 characters by 56.
std::size_t WireBound(const Variant& v) {
  const std::size_t text = v.GetType() == Variant::Type::Text ? v.AsText()->size() : 0;
  return kRecordWireBound + 1 + 15 + 15 + 8 + text;
}

std::size_t WireBound(const ResultTable& v) {
  // The last 14 covers the cell array's padding, its length and the padding before the first cell.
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
  // Column by column is the order TryRead indexes by; swapping the loops would transpose the
  // cells.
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
  // The cell count now equals columns * rows, so the index below stays in range: with 2 columns of
  // 3 rows, cell (1, 2) is 1 * 3 + 2 = 5, the last of 6. v is replaced only at the end, so a
  // refused table leaves it as it was.
  ResultTable table(columns, rows);
  for (std::size_t c = 0; c < columns; ++c) {
    table.SetColumnName(c, std::move(names[c]));
    for (std::size_t r = 0; r < rows; ++r) table.At(c, r) = std::move(cells[c * rows + r]);
  }
  v = std::move(table);
  return true;
}

}  // namespace lx::bus
