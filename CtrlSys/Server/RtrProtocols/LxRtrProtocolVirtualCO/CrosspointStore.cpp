#include "LxRtrProtocolVirtualCO/CrosspointStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace lx::virtualrtr {
namespace {

constexpr std::int32_t kNotPending = INT32_MIN;
// A journal is folded once it holds this many records, or twice the level's outputs if more:
// the replay at start stays short and the rewrites few.
constexpr std::size_t kMinFoldRecords = 4096;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (file) text << file.rdbuf();
  return text.str();
}

std::string ErrorText(const char* what, const std::string& path, int error) {
  return std::string(what) + path + ": " + std::strerror(error);
}

}  // namespace

CrosspointStore::CrosspointStore(std::int32_t levelID, std::int32_t firstOutput, std::int32_t lastOutput,
                                 Reporter report, std::chrono::milliseconds retryPause)
    : m_firstOutput(firstOutput),
      m_filePath(CrosspointFilePath(levelID)),
      m_journalPath(JournalPath(levelID)),
      m_oldJournalPath(OldJournalPath(levelID)),
      m_report(std::move(report)),
      m_retryPause(retryPause),
      m_foldAfter(std::max(kMinFoldRecords, 2 * static_cast<std::size_t>(std::max(lastOutput - firstOutput + 1, 0)))),
      m_pendingInput(static_cast<std::size_t>(std::max(lastOutput - firstOutput + 1, 0)), kNotPending),
      m_appendingInput(m_pendingInput.size(), kNotPending),
      m_pendingBatch(m_pendingInput.size(), 0),
      m_appendingBatch(m_pendingInput.size(), 0),
      m_diskInput(m_pendingInput.size(), 0),
      m_fileWriter(std::make_unique<CoalescedFile>(
          [this] { return m_filePath; },
          [this] {
            std::lock_guard guard(m_contentLock);
            return m_fileContent;
          },
          [this](bool failed, const std::string& text) { Report(failed, text); }, retryPause)) {}

CrosspointStore::~CrosspointStore() {
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
  }
  m_writerWake.notify_all();
  if (m_writer.joinable()) m_writer.join();
}

void CrosspointStore::Report(bool failed, const std::string& text) const {
  if (m_report) m_report(failed, text);
}

CrosspointStore::Stored CrosspointStore::Load() {
  Stored stored;
  stored.file = ParseCrosspointFile(ReadWholeFile(m_filePath));
  std::error_code error;
  stored.fileMissing = !stored.file && !std::filesystem::exists(m_filePath, error) && !error;
  for (const std::string& path : {m_oldJournalPath, m_journalPath}) {
    JournalContent content = ParseJournal(ReadWholeFile(path));
    if (content.ignoredBytes > 0) {
      Report(true, "Ignored the last " + std::to_string(content.ignoredBytes) + " bytes of " + path +
                       ", a record cut short or damaged; the " + std::to_string(content.records.size()) +
                       " records before them are kept");
    }
    stored.journal.insert(stored.journal.end(), content.records.begin(), content.records.end());
  }
  return stored;
}

void CrosspointStore::Begin(const Stored& stored, std::vector<std::int32_t> inputs) {
  {
    std::lock_guard guard(m_lock);
    m_diskInput = inputs;
  }
  std::lock_guard file(m_fileLock);
  m_durable = std::move(inputs);
  if (!stored.journal.empty()) {
    // Folded before any take: the journal it starts then holds only this run's records.
    SetFileContent();
    if (m_fileWriter->WriteNow()) {
      RemoveSynced(m_oldJournalPath);
      RemoveSynced(m_journalPath);
    } else {
      m_oldJournalPending = true;  // the writer's retries fold it; until then it is replayed too
      m_foldWrite = m_fileWriter->MarkChanged();
    }
  } else if (!stored.file || stored.file->empty()) {
    SetFileContent();
    m_fileWriter->MarkChanged();
  }
}

void CrosspointStore::SetFileContent() {
  std::string content;
  for (std::size_t i = 0; i < m_durable.size(); ++i) {
    content += FormatCrosspointLine(m_firstOutput + static_cast<std::int32_t>(i), m_durable[i]);
  }
  std::lock_guard guard(m_contentLock);
  m_fileContent = std::move(content);
}

CrosspointStore::Ticket CrosspointStore::Record(std::span<const JournalRecord> records) {
  Ticket ticket;
  {
    std::lock_guard guard(m_lock);
    const std::uint64_t batch = m_recorded + 1;
    for (const JournalRecord& record : records) {
      const auto index = static_cast<std::size_t>(record.output - m_firstOutput);
      if (record.output < m_firstOutput || index >= m_pendingInput.size()) continue;
      if (m_pendingInput[index] == kNotPending) m_pendingOutputs.push_back(record.output);
      m_pendingInput[index] = record.input;
      m_pendingBatch[index] = batch;
    }
    ForgetSuperseded(batch);
    ticket = {++m_recorded};
    if (!m_writer.joinable() && !m_stopping) m_writer = std::thread([this] { Run(); });
  }
  return ticket;
}

bool CrosspointStore::FailedHolding(const Ticket& ticket) const {
  if (ticket.batch == 0) return false;  // nothing recorded
  // A failure older than the ones kept may have held the batch: not known durable.
  if (ticket.batch <= m_forgottenThrough) return true;
  return std::any_of(m_recentFailures.begin(), m_recentFailures.end(), [&](const Failure& failure) {
    return failure.after < ticket.batch && ticket.batch <= failure.through;
  });
}

bool CrosspointStore::WaitDurable(Ticket ticket, std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  const Outcome outcome = WaitUntil(lock, ticket, std::chrono::steady_clock::now() + timeout);
  if (outcome == Outcome::kTimedOut) GiveUp(ticket);
  return outcome == Outcome::kDurable;
}

CrosspointStore::Outcome CrosspointStore::WaitUntil(std::unique_lock<std::mutex>& lock, const Ticket& ticket,
                                                    std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (FailedHolding(ticket)) return Outcome::kFailed;
    if (m_endedBatches >= ticket.batch) return Outcome::kDurable;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Outcome::kTimedOut;
    if (!m_appending && now >= m_retryAt) {
      AppendPending(lock);
      continue;
    }
    // Another append is under way (the next one takes this batch), or the pause after a failure.
    m_madeDurable.wait_until(lock, m_appending ? deadline : std::min(deadline, m_retryAt));
  }
}

void CrosspointStore::GiveUp(const Ticket& ticket) {
  std::erase_if(m_pendingOutputs, [&](std::int32_t output) {
    const auto index = static_cast<std::size_t>(output - m_firstOutput);
    if (m_pendingBatch[index] != ticket.batch) return false;  // a newer record of the output
    const std::int32_t saved = m_appendingInput[index] != kNotPending ? m_appendingInput[index] : m_diskInput[index];
    m_unsaved.push_back({output, m_pendingInput[index], saved});
    m_pendingInput[index] = kNotPending;
    return true;
  });
  for (const std::int32_t output : m_appendingOutputs) {
    const auto index = static_cast<std::size_t>(output - m_firstOutput);
    if (m_appendingBatch[index] != ticket.batch || m_pendingInput[index] != kNotPending) continue;
    m_unsaved.push_back({output, m_appendingInput[index], m_diskInput[index]});
    m_givenUp.push_back({output, m_appendingInput[index]});
  }
}

void CrosspointStore::WriteBackGivenUp() {
  bool added = false;
  for (const JournalRecord& record : std::exchange(m_givenUp, {})) {
    const auto index = static_cast<std::size_t>(record.output - m_firstOutput);
    // A newer record of the output is what the memory keeps; an input the disk had already holds.
    if (m_pendingInput[index] != kNotPending || m_diskInput[index] == record.input) continue;
    m_pendingOutputs.push_back(record.output);
    m_pendingInput[index] = m_diskInput[index];
    m_pendingBatch[index] = m_recorded + 1;
    added = true;
  }
  if (added) ++m_recorded;  // a batch nobody waits for
}

bool CrosspointStore::WaitAllDurable(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_lock);
  const bool durable = WaitUntil(lock, {m_recorded}, std::chrono::steady_clock::now() + timeout) == Outcome::kDurable;
  lock.unlock();
  return durable && m_fileWriter->WaitAllWritten(timeout);
}

bool CrosspointStore::AppendPending(std::unique_lock<std::mutex>& lock) {
  std::vector<JournalRecord> batch;
  batch.reserve(m_pendingOutputs.size());
  for (const std::int32_t output : m_pendingOutputs) {
    const auto index = static_cast<std::size_t>(output - m_firstOutput);
    batch.push_back({output, m_pendingInput[index]});
    m_appendingInput[index] = m_pendingInput[index];
    m_appendingBatch[index] = m_pendingBatch[index];
    m_pendingInput[index] = kNotPending;
  }
  m_appendingOutputs = std::exchange(m_pendingOutputs, {});
  const std::uint64_t after = m_endedBatches;
  const std::uint64_t covered = m_recorded;
  m_appending = true;
  lock.unlock();
  // A batch of no output of the level (every record out of range) has nothing to write.
  const int error = batch.empty() ? 0 : AppendBatch(batch);
  const std::vector<std::int32_t> saved = error == 0 ? std::vector<std::int32_t>() : SavedInputs(batch);
  lock.lock();
  m_appending = false;
  for (const JournalRecord& record : batch) m_appendingInput[static_cast<std::size_t>(record.output - m_firstOutput)] = kNotPending;
  m_appendingOutputs.clear();
  m_endedBatches = std::max(m_endedBatches, covered);
  if (error == 0) {
    WriteBackGivenUp();
    for (const JournalRecord& record : batch) m_diskInput[static_cast<std::size_t>(record.output - m_firstOutput)] = record.input;
    const bool recovered = std::exchange(m_failing, false);
    const std::uint64_t failures = m_failures;
    // Records handed over during this append: the store's thread appends them at once, while
    // this thread goes back to what it waited for (the takes' next disk wait starts now).
    const bool behind = !m_pendingOutputs.empty() && !m_stopping;
    m_appendBehind = m_appendBehind || behind;
    lock.unlock();
    m_madeDurable.notify_all();
    if (behind) m_writerWake.notify_one();
    if (recovered) Report(false, "Saved " + m_journalPath + " again, after " + std::to_string(failures) + " failed writes in all");
    lock.lock();
    return true;
  }
  // Dropped: their takes are answered failed, so a later append must not make them.
  m_givenUp.clear();  // nothing of it to write back
  NoteUnsaved(batch, saved);
  ++m_failures;
  m_recentFailures.push_back({after, covered});
  if (m_recentFailures.size() > kFailuresKept) {
    m_forgottenThrough = m_recentFailures.front().through;
    m_recentFailures.pop_front();
  }
  m_failing = true;
  m_retryAt = std::chrono::steady_clock::now() + m_retryPause;
  lock.unlock();
  m_madeDurable.notify_all();  // the takes waiting are answered failed
  Report(true, ErrorText("Failed to append to ", m_journalPath, error));
  lock.lock();
  return false;
}

std::vector<std::int32_t> CrosspointStore::SavedInputs(const std::vector<JournalRecord>& records) {
  std::vector<std::int32_t> saved;
  saved.reserve(records.size());
  std::lock_guard file(m_fileLock);
  for (const JournalRecord& record : records) saved.push_back(m_durable[static_cast<std::size_t>(record.output - m_firstOutput)]);
  return saved;
}

void CrosspointStore::NoteUnsaved(const std::vector<JournalRecord>& batch, const std::vector<std::int32_t>& saved) {
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const JournalRecord& record = batch[i];
    // A newer record of the output stands for a newer take, which the memory keeps.
    if (m_pendingInput[static_cast<std::size_t>(record.output - m_firstOutput)] != kNotPending) continue;
    m_unsaved.push_back({record.output, record.input, saved[i]});
  }
}

void CrosspointStore::ForgetSuperseded(std::uint64_t batch) {
  std::erase_if(m_unsaved, [&](const Unsaved& unsaved) {
    const auto index = static_cast<std::size_t>(unsaved.output - m_firstOutput);
    return m_pendingInput[index] != kNotPending && m_pendingBatch[index] == batch;
  });
}

bool CrosspointStore::IsUnsettled(std::int32_t output, std::int32_t input) {
  const auto index = static_cast<std::size_t>(output - m_firstOutput);
  if (output < m_firstOutput || index >= m_pendingInput.size()) return false;
  std::lock_guard guard(m_lock);
  return m_pendingInput[index] == input || (m_pendingInput[index] == kNotPending && m_appendingInput[index] == input);
}

std::vector<CrosspointStore::Unsaved> CrosspointStore::TakeUnsaved() {
  std::lock_guard guard(m_lock);
  return std::exchange(m_unsaved, {});
}

void CrosspointStore::Run() {
  // How long records nobody waits for (the standby's copies, a wait that gave up) stay in memory.
  constexpr auto kUnwaitedAppend = std::chrono::milliseconds(100);
  std::unique_lock lock(m_lock);
  for (;;) {
    const bool woken = m_writerWake.wait_for(lock, kUnwaitedAppend, [this] { return m_stopping || m_appendBehind; });
    m_appendBehind = false;
    if (m_pendingOutputs.empty()) {
      if (m_stopping) return;  // nothing left to write
      if (!woken) WriteAheadWhileIdle(lock);
      continue;
    }
    if (m_appending) {  // its end wakes this thread again if records are left
      if (m_stopping) m_madeDurable.wait(lock, [this] { return !m_appending; });
      continue;
    }
    if (!m_stopping && std::chrono::steady_clock::now() < m_retryAt) {
      m_writerWake.wait_until(lock, m_retryAt, [this] { return m_stopping; });
      continue;
    }
    if (!AppendPending(lock) && m_stopping) return;
  }
}

void CrosspointStore::WriteAheadWhileIdle(std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  {
    // A failure here is the next append's to report (and to answer its takes for).
    std::lock_guard file(m_fileLock);
    if (m_journal.IsOpen()) m_journal.WriteAhead();
  }
  lock.lock();
}

int CrosspointStore::AppendBatch(const std::vector<JournalRecord>& records) {
  std::lock_guard file(m_fileLock);
  if (!m_journal.IsOpen()) {
    // Appended after its last whole record: one a crash cut short is written over.
    if (const int error = m_journal.Open(m_journalPath, ParseJournal(ReadWholeFile(m_journalPath)).end)) return error;
  }
  std::string text;
  for (const JournalRecord& record : records) text += FormatJournalRecord(record.output, record.input);
  if (const int error = m_journal.Append(text)) return error;
  for (const JournalRecord& record : records) {
    m_durable[static_cast<std::size_t>(record.output - m_firstOutput)] = record.input;
  }
  m_journalRecords += records.size();
  FoldIfDue();
  return 0;
}

void CrosspointStore::FoldIfDue() {
  if (m_oldJournalPending && m_fileWriter->WaitWritten(m_foldWrite, std::chrono::milliseconds(0))) {
    m_oldJournalPending = RemoveSynced(m_oldJournalPath) != 0;
  }
  if (m_oldJournalPending || m_journalRecords < m_foldAfter) return;
  m_journal.Close();
  if (const int error = RenameSynced(m_journalPath, m_oldJournalPath)) {
    Report(true, ErrorText("Failed to move aside ", m_journalPath, error));
    return;
  }
  // A new journal, small again; its space is written ahead while the store's thread is idle (or
  // by the next append). One that does not open is opened by the next append.
  m_journal.Open(m_journalPath, 0);
  m_journalRecords = 0;
  m_oldJournalPending = true;
  SetFileContent();
  m_foldWrite = m_fileWriter->MarkChanged();
}

bool CrosspointStore::SaveWhole(const std::function<std::vector<std::int32_t>()>& inputs,
                                std::chrono::milliseconds wait) {
  {
    std::unique_lock lock(m_lock);
    WaitUntil(lock, {m_recorded}, std::chrono::steady_clock::now() + wait);
  }
  std::lock_guard file(m_fileLock);
  m_durable = inputs();
  {
    std::lock_guard guard(m_lock);
    m_diskInput = m_durable;
  }
  SetFileContent();
  if (!m_fileWriter->WriteNow()) return false;
  m_journal.Close();
  RemoveSynced(m_oldJournalPath);
  RemoveSynced(m_journalPath);
  m_oldJournalPending = false;
  m_journalRecords = 0;
  return true;
}

}  // namespace lx::virtualrtr
