/*
 * Loads a Latin-1 text file into memory as UTF-8 lines, lets callers walk and edit them through
 * one cursor, and writes the whole text back with CR LF line ends. Open reads the lines and keeps
 * a stream open; edits touch memory and set m_changed until Save or SaveAs writes them out. Close
 * may ask about unsaved edits before it drops lines and stream. Methods call one another with
 * m_lock held, so that lock has to be recursive.
 */
#include "Utilities/Core/ArdoParseableFile.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "Platform/Text/TextCodec.h"

namespace {

// Text mode: every line feed goes to disk as CR LF.
std::string ToDiskText(const std::string& text) {
  std::string out;
  for (char c : lx::Utf8ToLatin1(text)) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

int CharacterCount(const std::string& utf8) {
  int count = 0;
  // Skips UTF-8 continuation bytes (binary 10xxxxxx): "é" is C3 A9, of which only C3 counts,
  // giving 1.
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

CArdoParseableFile::~CArdoParseableFile() {
  // Unsaved edits are dropped without a prompt; a caller that wants the question calls Close
  // first.
  std::lock_guard lock(m_lock);
  m_lines.clear();
  CloseFile();
}

void CArdoParseableFile::CloseFile() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
}

bool CArdoParseableFile::Open(const std::string& path, bool readOnly) {
  // Comes before the lock, so that a save prompt does not run with m_lock held by this call.
  Close();
  std::lock_guard lock(m_lock);
  m_path = path;
  m_readOnly = readOnly;
  if (path.empty()) return false;
  // Neither mode creates a missing file, so Open fails on one.
  m_file = std::fopen(path.c_str(), readOnly ? "r" : "r+");
  if (m_file == nullptr) return false;
  return Load();
}

bool CArdoParseableFile::Load() {
  std::lock_guard lock(m_lock);
  // The lines are read through a separate binary stream; m_file is then reopened at the start of
  // the file.
  CloseFile();
  const bool read = ReadLines();
  m_file = std::fopen(m_path.c_str(), m_readOnly ? "r" : "r+");
  return read;
}

// n line feeds give n + 1 lines; a CR before a line feed belongs to the line end.
bool CArdoParseableFile::ReadLines() {
  m_lines.clear();
  // Clearing invalidated the old cursor. If reading fails, the object is left with no lines and
  // the cursor at the end.
  m_cursor = m_lines.end();
  std::ifstream in(m_path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  const std::string bytes = content.str();
  std::size_t start = 0;
  // "a\r\nb\n" gives "a" and "b" with line feeds, then "" without one. An empty file gives a
  // single empty line.
  for (;;) {
    const std::size_t lf = bytes.find('\n', start);
    std::string_view piece(bytes.data() + start, (lf == std::string::npos ? bytes.size() : lf) - start);
    if (lf != std::string::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    m_lines.push_back({lx::Latin1ToUtf8(piece), lf != std::string::npos});
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  m_cursor = m_lines.begin();
  return true;
}

bool CArdoParseableFile::EmptyOpenFile() {
  // Flushing first keeps buffered output from landing after the cut. Truncating does not move the
  // file position, so without the rewind the next write could leave a gap of zero bytes.
  if (std::fflush(m_file) != 0 || ::ftruncate(::fileno(m_file), 0) != 0) return false;
  std::rewind(m_file);
  return true;
}

bool CArdoParseableFile::WriteText(const std::string& text) {
  const std::string disk = ToDiskText(text);
  return std::fwrite(disk.data(), 1, disk.size(), m_file) == disk.size();
}

bool CArdoParseableFile::WriteLines() {
  for (const Line& line : m_lines) {
    if (!WriteText(line.endsWithLineFeed ? line.text + "\n" : line.text)) return false;
  }
  if (std::fflush(m_file) != 0) return false;
  // Reached only after a successful flush, so a failed write leaves the edits marked as unsaved.
  m_changed = false;
  return true;
}

bool CArdoParseableFile::Create(const std::string& path) {
  Close();
  std::lock_guard lock(m_lock);
  if (path.empty()) return false;
  m_file = std::fopen(path.c_str(), "w+");
  if (m_file == nullptr) return false;
  WriteCommentLine();
  Close();
  // WriteCommentLine writes to disk only; reopening loads that text into m_lines.
  return Open(path, false);
}

bool CArdoParseableFile::WriteCommentLine() {
  std::lock_guard lock(m_lock);
  if (!IsOpen()) return false;
  if (!EmptyOpenFile()) return false;
  if (!WriteText(kCommentLine) || std::fflush(m_file) != 0) return false;
  m_changed = false;
  return true;
}

bool CArdoParseableFile::Save() {
  std::lock_guard lock(m_lock);
  if (!IsOpen()) return false;
  // The read-only test comes first, so such a file is refused before any attempt to empty it.
  if (m_readOnly || !EmptyOpenFile()) return false;
  return WriteLines();
}

bool CArdoParseableFile::SaveAs(const std::string& path) {
  std::lock_guard lock(m_lock);
  if (!IsOpen()) return false;
  CloseFile();
  // "w+" creates or empties the target, so EmptyOpenFile is not needed. m_readOnly is not checked:
  // lines opened read-only may be written elsewhere.
  m_file = std::fopen(path.c_str(), "w+");
  if (m_file == nullptr) return false;
  return WriteLines();
}

bool CArdoParseableFile::Close() {
  bool saved = false;
  bool ask = false;
  {
    std::lock_guard lock(m_lock);
    if (!IsOpen()) return false;
    ask = m_changed && m_promptOnClose;
  }
  // Runs between the two locked sections because the prompt is a callback that may take long.
  if (ask) saved = PromptSave();
  std::lock_guard lock(m_lock);
  CloseFile();
  m_lines.clear();
  m_cursor = m_lines.end();
  m_changed = false;
  return saved;
}

bool CArdoParseableFile::PromptSave() {
  SavePrompt prompt;
  {
    std::lock_guard lock(m_lock);
    if (m_lines.empty() || !IsOpen()) return false;
    prompt = m_prompt;
  }
  // An accepted prompt whose Save fails asks again; declining ends the loop. With no prompt set,
  // nothing is saved.
  while (prompt && prompt(kSavePromptText, kSavePromptCaption)) {
    if (Save()) return true;
  }
  return false;
}

void CArdoParseableFile::SetPromptOnClose(bool prompt) {
  std::lock_guard lock(m_lock);
  m_promptOnClose = prompt;
}

void CArdoParseableFile::SetSavePrompt(SavePrompt prompt) {
  std::lock_guard lock(m_lock);
  m_prompt = std::move(prompt);
}

void CArdoParseableFile::MoveToFirstLine() {
  std::lock_guard lock(m_lock);
  m_cursor = m_lines.begin();
}

void CArdoParseableFile::MoveToEnd() {
  std::lock_guard lock(m_lock);
  m_cursor = m_lines.end();
}

void CArdoParseableFile::MoveNext() {
  std::lock_guard lock(m_lock);
  if (m_cursor != m_lines.end()) ++m_cursor;
}

void CArdoParseableFile::MovePrevious() {
  std::lock_guard lock(m_lock);
  if (m_cursor != m_lines.begin()) --m_cursor;
}

bool CArdoParseableFile::MoveToLine(int n) {
  std::lock_guard lock(m_lock);
  // Lines count from 0. A refused n leaves the cursor where it was.
  if (!IsOpen() || n < 0 || n >= static_cast<int>(m_lines.size())) return false;
  m_cursor = std::next(m_lines.begin(), n);
  return true;
}

bool CArdoParseableFile::GetCurrentLine(std::string& text) {
  std::lock_guard lock(m_lock);
  text.clear();
  if (m_cursor == m_lines.end()) return false;
  text = m_cursor->text;
  return true;
}

bool CArdoParseableFile::GetNextLine(std::string& text) {
  std::lock_guard lock(m_lock);
  if (!GetCurrentLine(text)) return false;
  ++m_cursor;
  return true;
}

bool CArdoParseableFile::GetPreviousLine(std::string& text) {
  std::lock_guard lock(m_lock);
  text.clear();
  if (m_cursor == m_lines.begin()) return false;
  --m_cursor;
  return GetCurrentLine(text);
}

bool CArdoParseableFile::GetLine(int n, std::string& text) {
  std::lock_guard lock(m_lock);
  text.clear();
  // Access by number moves the cursor to line n and leaves it there, as in GetLineLength.
  return MoveToLine(n) && GetCurrentLine(text);
}

int CArdoParseableFile::GetCurrentLineLength() {
  std::lock_guard lock(m_lock);
  // -1 means no line; an empty line has length 0.
  if (!IsOpen() || m_cursor == m_lines.end()) return -1;
  return CharacterCount(m_cursor->text);
}

int CArdoParseableFile::GetLineLength(int n) {
  std::lock_guard lock(m_lock);
  return MoveToLine(n) ? GetCurrentLineLength() : -1;
}

int CArdoParseableFile::GetLineCount() {
  std::lock_guard lock(m_lock);
  return static_cast<int>(m_lines.size());
}

bool CArdoParseableFile::InsertLine(const std::string& text) {
  std::lock_guard lock(m_lock);
  if (!IsOpen()) return false;
  // Inserts before the cursor, or appends when it is at the end, and leaves the cursor on the new
  // line: inserting "a", then "b" puts "b" first.
  m_cursor = m_lines.insert(m_cursor, Line{text, false});
  m_changed = true;
  return true;
}

bool CArdoParseableFile::InsertLineAt(int n, const std::string& text) {
  std::lock_guard lock(m_lock);
  // n must be an existing line; to append, use MoveToEnd and InsertLine.
  return MoveToLine(n) && InsertLine(text);
}

bool CArdoParseableFile::DeleteCurrentLine() {
  std::lock_guard lock(m_lock);
  if (!IsOpen() || m_cursor == m_lines.end()) return false;
  // The cursor moves to the following line, so repeated calls delete onwards until the end, where
  // the call returns false.
  m_cursor = m_lines.erase(m_cursor);
  m_changed = true;
  return true;
}

bool CArdoParseableFile::DeleteLine(int n) {
  std::lock_guard lock(m_lock);
  return MoveToLine(n) && DeleteCurrentLine();
}
