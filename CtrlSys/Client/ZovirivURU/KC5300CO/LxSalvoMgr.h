// CLxSalvoMgr: the salvo recorder. While it records, every take and lock/protect that the
// control model sends is also written into "<local salvo path>Salvo.tmp" in the salvo file
// format; the operator pauses, resumes, stops, erases the recording or saves it as a salvo file.
// Single-threaded: the host calls it on its user-interface thread only.
#pragma once

#include <fstream>
#include <string>

#include "Interfaces/KC5300CO.h"
#include "Platform/Com/Unknown.h"

class CLxSalvoMgr : public ComObject<ILxSalvoMgr3Itf> {
 public:
  static constexpr const char* kTemporaryFileName = "Salvo.tmp";

  CLxSalvoMgr() = default;
  ~CLxSalvoMgr() override = default;

  // ILxSalvoMgr3Itf
  HRESULT RecordTake(std::int32_t lDstDevID, const std::vector<LxDevTakeData2>& pTakeData) override;
  HRESULT RecordLockProtect(const std::vector<LxLPRSetData>& pLPRData) override;
  HRESULT SetRecordStatus(LxRecordStatusType recordStatus) override;
  HRESULT GetRecordStatus(LxRecordStatusType* pRecordStatus) override;
  HRESULT EraseCurrentSalvo() override;
  HRESULT SetLocalSalvoPath(const std::string& localSalvoPath) override;
  HRESULT SaveCurrentSalvo(const std::string& salvoFilePath) override;

  std::string TemporaryFilePath() const { return m_localSalvoPath + kTemporaryFileName; }

 protected:
  virtual HRESULT StartRecording();
  virtual HRESULT PauseRecording();
  virtual HRESULT StopRecording();
  virtual HRESULT OpenSalvoFile();
  virtual HRESULT WriteHeader();
  virtual HRESULT WriteTake(std::int32_t destination, const LxDevTakeData2& take);
  virtual HRESULT WriteLockProtect(const LxLPRSetData& lpr);

 private:
  // Writes one line ("\n"-terminated) as the file keeps it, with CR LF.
  HRESULT WriteLine(std::string line);

  LxRecordStatusType m_state = rstNoSalvoFile;
  std::ofstream m_file;
  std::string m_localSalvoPath;
};
