// A file written only at its end, each append made durable before it returns: one write and one
// fdatasync per call, so a caller that gathers many records into one append pays one disk wait
// for all of them. The space past the data is written ahead with zeros, a chunk at a time
// (written and synced once), and an append writes its bytes over them in place: its fdatasync
// then has only the data to write, not a change of the file's size, which would also cost a
// commit of the filesystem's own journal. A reader takes a run of zeros at the end as the
// unwritten end. An append that fails is zeroed again, so the file never keeps half of one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lx {

class AppendFile {
 public:
  // One chunk holds a journal of a few thousand short records, folded away before it needs a
  // second. Writing a chunk ahead costs about one sync with a size change: the same for 64 and
  // 128 KiB, twice and more from 256 KiB on (the zeros' own writing), a stall of the append that
  // meets it when the writer was not idle.
  static constexpr std::uint64_t kDefaultChunk = 128 * 1024;

  // `chunk`: how far ahead of the data each extension writes zeros (rounded up to a block).
  explicit AppendFile(std::uint64_t chunk = kDefaultChunk);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens `path`, creating it when missing, and makes its name durable (the folder is synced).
  // Its data ends at `dataEnd` (at most the file's size; where its reader found the end): what
  // lies past it, zeros written ahead or an append that did not finish, is cut off, and the next
  // append writes there. 0, or the errno that stopped it.
  int Open(const std::string& path, std::uint64_t dataEnd);
  void Close();
  bool IsOpen() const { return m_fd >= 0; }

  // Writes `data` after the data and waits until it is on the disk, first writing zeros ahead
  // when the space written ahead is too short (a chunk, or only what `data` needs when the disk
  // has no room for a chunk). 0, or the errno that stopped it; then the bytes it wrote are
  // zeroed again (or are on the next call).
  int Append(std::string_view data);

  // For an idle moment: writes the next chunk of zeros ahead when less than half a chunk is
  // left, so that the appends after it need not. 0, or the errno that stopped it.
  int WriteAhead();

  // The bytes of data known to be on the disk.
  std::uint64_t Size() const { return m_size; }

 private:
  // Makes [m_reserved, end) zeros on the disk, rounded up to whole chunks where there is room.
  int Reserve(std::uint64_t end);
  int WriteZeros(std::uint64_t from, std::uint64_t to);

  const std::uint64_t m_chunk;
  int m_fd = -1;
  std::uint64_t m_size = 0;
  std::uint64_t m_reserved = 0;  // the file's bytes known to be on the disk: data, then zeros
  std::uint64_t m_failedEnd = 0;  // past m_size: bytes a failed append may have left, to zero
};

// Renames `from` to `to` and syncs their folder; 0 or errno.
int RenameSynced(const std::string& from, const std::string& to);

// Removes `path` (a missing file is no error) and syncs its folder; 0 or errno.
int RemoveSynced(const std::string& path);

}  // namespace lx
