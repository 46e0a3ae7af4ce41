/*
 * Builds a salvo file's lines from the field list of each keyword's entry, the way the reader
 * takes them apart. SaveSalvoFile has FileLines format the whole content before it touches the
 * disk, so content that cannot be written leaves an existing file as it was. One bad value refuses
 * everything rather than dropping a line.
 */
#include "Utilities/Salvo/SalvoWriter.h"

#include "Utilities/Salvo/SalvoFile.h"
#include "Utilities/Salvo/SalvoKeywords.h"

namespace lx::salvo {
namespace {

bool AppendField(const Field& field, const Operation& operation, std::string& line) {
  switch (field.kind) {
    case FieldKind::Number:
      line += '\t' + std::to_string(operation.*field.number);
      return true;
    case FieldKind::Milliseconds:
      // The reader refuses negative milliseconds, so such a line would not read back.
      if (operation.*field.number < 0) return false;
      line += '\t' + std::to_string(operation.*field.number);
      return true;
    case FieldKind::LockOperation: {
      const std::optional<std::string_view> word = LockOperationWordOf(operation.lockOperation);
      if (!word) return false;
      line += '\t' + std::string(*word);
      return true;
    }
    case FieldKind::MasterWord: {
      // No master adds nothing, not even a tab; the reader takes the missing word as Master::None.
      if (operation.master == Master::None) return true;
      const std::optional<std::string_view> word = MasterWordOf(operation.master);
      if (!word) return false;
      line += '\t' + std::string(*word);
      return true;
    }
  }
  return false;
}

bool IsOneToken(const std::string& text) {
  // A line feed would split the legend over two file lines, so it is refused as well as the white
  // space between tokens.
  return !text.empty() && text.find_first_of(kWhiteSpace) == std::string::npos && text.find('\n') == std::string::npos;
}

}  // namespace

std::optional<std::string> FormatLine(const Operation& operation) {
  const KeywordEntry& entry = EntryOf(operation.keyword);
  std::string line(entry.text);
  for (const Field& field : entry.fields) {
    if (!AppendField(field, operation, line)) return std::nullopt;
  }
  return line + '\n';
}

std::optional<std::vector<std::string>> FileLines(const Content& content) {
  std::vector<std::string> lines;
  for (const HeaderLine& header : kHeaderLines) {
    lines.push_back(std::string(header.keyword) + '\t' + std::string(header.value) + '\n');
  }
  for (const Operation& operation : content.operations) {
    std::optional<std::string> line = FormatLine(operation);
    if (!line) return std::nullopt;
    lines.push_back(std::move(*line));
  }
  // An empty legend needs no line: reading a file without one leaves the legend empty.
  if (!content.buttonLegend.empty()) {
    if (!IsOneToken(content.buttonLegend)) return std::nullopt;
    lines.push_back(std::string(kButtonLegendKeyword) + '\t' + content.buttonLegend + '\n');
  }
  return lines;
}

bool SaveSalvoFile(const std::string& path, const Content& content, std::string* error) {
  const std::optional<std::vector<std::string>> lines = FileLines(content);
  if (!lines) {
    *error = "the salvo holds a value no salvo file line can carry";
    return false;
  }
  CSalvoFile file;
  file.SetPromptOnClose(false);
  // A new container begins with its own comment line; a salvo file has its own header instead.
  bool ok = file.Create(path);
  while (ok && file.GetLineCount() > 0) ok = file.DeleteLine(0);
  for (const std::string& line : *lines) {
    file.MoveToEnd();
    // After a first failure, ok keeps the remaining inserts and the save from running, while Close
    // still runs.
    ok = ok && file.InsertLine(line);
  }
  ok = ok && file.Save();
  file.Close();
  if (!ok) *error = "cannot write " + path;
  return ok;
}

}  // namespace lx::salvo
