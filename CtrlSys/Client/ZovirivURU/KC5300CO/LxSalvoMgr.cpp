/*
 * Records takes and lock/protect settings as lines of a salvo text file while the state is
 * rstRecording. SetRecordStatus drives the state; starting opens a temporary file and writes its
 * header, and each recorded item then passes through WriteLine into that file. Pausing keeps the
 * file open, stopping closes it, and saving copies its content to the path the caller names before
 * removing it. The state and the open file are shared by all these methods, so a pause or stop
 * silently ends recording for callers that keep sending.
 */
#include "LxSalvoMgr.h"

#include <cstdio>
#include <sstream>

#include "ComGuard.h"
#include "Platform/Sys/AtomicFile.h"
#include "Utilities/Salvo/SalvoKeywords.h"
#include "Utilities/Salvo/SalvoWriter.h"

using lx::kc5300::Guarded;
namespace salvo = lx::salvo;

namespace {

salvo::Operation TakeOperation(std::int32_t destination, const LxDevTakeData2& take) {
  salvo::Operation op;
  op.keyword = salvo::Keyword::Take;
  op.destDevice = destination;
  op.destLevel = take.lDstVLID;
  op.sourceDevice = take.lSrcDevID;
  op.sourceLevel = take.lSrcVLID;
  op.master = static_cast<salvo::Master>(take.oTakeFlags.cMCRouterFlag);
  return op;
}

}  // namespace

// Outside rstRecording this succeeds and writes nothing, so the caller can pass on every take
// without asking for the state.
HRESULT CLxSalvoMgr::RecordTake(std::int32_t lDstDevID, const std::vector<LxDevTakeData2>& pTakeData) {
  if (m_state != rstRecording) return S_OK;
  return Guarded("RecordTake", [&] {
    HRESULT hr = S_OK;
    for (const LxDevTakeData2& take : pTakeData) {
      // One take that can't be written doesn't stop the others; the result is E_FAIL if at least
      // one failed.
      if (FAILED(WriteTake(lDstDevID, take))) hr = E_FAIL;
    }
    return hr;
  });
}

HRESULT CLxSalvoMgr::RecordLockProtect(const std::vector<LxLPRSetData>& pLPRData) {
  if (m_state != rstRecording) return S_OK;
  return Guarded("RecordLockProtect", [&] {
    HRESULT hr = S_OK;
    for (const LxLPRSetData& lpr : pLPRData) {
      if (FAILED(WriteLockProtect(lpr))) hr = E_FAIL;
    }
    return hr;
  });
}

// The state follows the request only when its transition succeeded: a recording whose file
// could not be created is not shown as recording.
HRESULT CLxSalvoMgr::SetRecordStatus(LxRecordStatusType recordStatus) {
  // Asking for the current state does nothing. In particular, a second request to record doesn't
  // truncate the running recording.
  if (recordStatus == m_state) return S_OK;
  return Guarded("SetRecordStatus", [&] {
    const LxRecordStatusType before = m_state;
    HRESULT hr = S_OK;
    switch (recordStatus) {
      case rstRecording: hr = StartRecording(); break;
      case rstRecordingPaused: hr = PauseRecording(); break;
      case rstRecordingStopped: hr = StopRecording(); break;
      case rstNoSalvoFile: hr = EraseCurrentSalvo(); break;
      default: break;
    }
    // The helpers change m_state themselves: OpenSalvoFile passes through rstRecordingStopped even
    // when it then fails. That is why the earlier state is saved and put back here.
    m_state = SUCCEEDED(hr) ? recordStatus : before;
    return hr;
  });
}

HRESULT CLxSalvoMgr::GetRecordStatus(LxRecordStatusType* pRecordStatus) {
  if (pRecordStatus == nullptr) return E_POINTER;
  *pRecordStatus = m_state;
  return S_OK;
}

HRESULT CLxSalvoMgr::EraseCurrentSalvo() {
  // Closed before the removal, since Windows does not normally delete a file that is still open
  // this way.
  if (m_file.is_open()) m_file.close();
  m_state = rstNoSalvoFile;
  std::remove(TemporaryFilePath().c_str());
  return S_OK;
}

HRESULT CLxSalvoMgr::SetLocalSalvoPath(const std::string& localSalvoPath) {
  m_localSalvoPath = localSalvoPath;
  return S_OK;
}

// The recording replaces the target in one step (written beside it, then renamed over it): a
// failed save leaves the target as it was, and the recording stays until it is saved or erased.
HRESULT CLxSalvoMgr::SaveCurrentSalvo(const std::string& salvoFilePath) {
  return Guarded("SaveCurrentSalvo", [&] {
    // Closing the output first puts all recorded lines on disk before the file is read back.
    StopRecording();
    m_state = rstNoSalvoFile;
    std::ifstream recording(TemporaryFilePath(), std::ios::binary);
    if (!recording) return E_FAIL;
    std::ostringstream content;
    content << recording.rdbuf();
    recording.close();
    if (lx::ReplaceFileContent(salvoFilePath, content.str()) != lx::AtomicWriteResult::kWritten) return E_FAIL;
    // Reached after a successful replacement, so the temporary recording is never removed while it
    // is the only copy.
    std::remove(TemporaryFilePath().c_str());
    return S_OK;
  });
}

// From a pause it resumes the same file; a pause that began without a file starts one.
HRESULT CLxSalvoMgr::StartRecording() {
  if (m_state == rstRecordingPaused && m_file.is_open()) return S_OK;
  return OpenSalvoFile();
}

HRESULT CLxSalvoMgr::PauseRecording() {
  if (m_state == rstRecording) m_state = rstRecordingPaused;
  return S_OK;
}

HRESULT CLxSalvoMgr::StopRecording() {
  if (m_file.is_open()) m_file.close();
  m_state = rstRecordingStopped;
  return S_OK;
}

// Starts a new recording: trunc discards what an earlier one left in the temporary file. clear()
// removes error flags of an earlier failed write. If the header can't be written, the file is
// closed again so that no recording goes on without it.
HRESULT CLxSalvoMgr::OpenSalvoFile() {
  StopRecording();
  m_file.clear();
  m_file.open(TemporaryFilePath(), std::ios::binary | std::ios::trunc);
  if (!m_file.is_open()) return E_FAIL;
  const HRESULT hr = WriteHeader();
  if (FAILED(hr)) m_file.close();
  return hr;
}

HRESULT CLxSalvoMgr::WriteHeader() {
  for (const salvo::HeaderLine& header : salvo::kHeaderLines) {
    if (FAILED(WriteLine(std::string(header.keyword) + "\t" + std::string(header.value) + "\n"))) return E_FAIL;
  }
  return S_OK;
}

HRESULT CLxSalvoMgr::WriteTake(std::int32_t destination, const LxDevTakeData2& take) {
  const std::optional<std::string> line = salvo::FormatLine(TakeOperation(destination, take));
  // A take that FormatLine can't express gives E_INVALIDARG and leaves no partial line in the
  // file.
  return line ? WriteLine(*line) : E_INVALIDARG;
}

// A path lock or path protect has no word of its own: its operation field stays empty.
HRESULT CLxSalvoMgr::WriteLockProtect(const LxLPRSetData& lpr) {
  const std::string keyword = lpr.eDirection == ddLxDestination ? "DEST_LPR" : "SOURCE_LPR";
  const std::optional<std::string_view> word = salvo::LockOperationWordOf(lpr.eOperation);
  // The fields are separated by tabs, and the tab before the operation is written even when there
  // is no word. Device 12, level 3 as a destination then gives DEST_LPR, 12, 3 and an empty fourth
  // field.
  return WriteLine(keyword + "\t" + std::to_string(lpr.lDevID) + "\t" + std::to_string(lpr.lVLID) + "\t" +
                   std::string(word.value_or("")) + "\n");
}

HRESULT CLxSalvoMgr::WriteLine(std::string line) {
  if (!m_file.is_open()) return E_FAIL;
  // The file is opened in binary mode, where line ends are not translated, so the carriage return
  // is put before the final newline here.
  if (!line.empty() && line.back() == '\n') line.insert(line.size() - 1, "\r");
  m_file << line;
  // Flushing after every line makes a write error show up in the result for this line, and keeps
  // the lines so far in the file if the program ends early.
  m_file.flush();
  return m_file ? S_OK : E_FAIL;
}
