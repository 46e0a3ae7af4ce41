// One serial port opened for binary I/O, with a lock around every read, write and break, a
// traffic log, temporary read time-outs and a reader of length-prefixed frames (a fixed
// header, a length byte at a fixed place in it, an optional start byte). No exceptions leave
// the class.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Serial/SerialPort.h"

class SerialComm {
 public:
  // Results of the frame reader.
  enum FrameStatus : int {
    kFrameOk = 0,
    kFrameTimeoutNotSet = 1,
    kFrameShort = 4,
    kFrameException = 10,
    kFrameBadStart = 29,
    kFrameTooBig = 30,
    kFrameReadFailed = 31,
    // The header came whole but the rest stopped early: a damaged frame, not a silent line.
    kFrameTailShort = 32,
  };
  enum TrafficKind : int { kSent = 0, kReceived = 1, kFailedToSend = 2 };

  SerialComm() = default;
  SerialComm(const SerialComm&) = delete;
  SerialComm& operator=(const SerialComm&) = delete;
  virtual ~SerialComm();

  // 8 data bits, one stop bit, no parity, time-outs 0, frames of header 6, length index 5,
  // adjustment 1.
  virtual bool Open(int port, std::uint32_t baud);
  virtual void Close();
  virtual bool IsOpen() const;
  // Why the last open (or other operation on the device) failed.
  std::string LastError();
  virtual bool ReceiveFrame(std::uint8_t* buffer, std::size_t size, std::uint32_t timeoutMs);
  virtual int ReceiveFrameStatus(std::uint8_t* buffer, std::size_t size, std::uint32_t timeoutMs);
  virtual bool IsLogging() const;
  virtual void LogTimeStamp();
  virtual bool OpenLog(const std::string& fileName);
  virtual void CloseLog();
  // True when every byte was written.
  virtual bool Send(const std::uint8_t* bytes, std::size_t count);
  virtual bool ReceiveWithTimeout(std::uint8_t* buffer, std::size_t count, std::size_t& received,
                                  std::uint32_t timeoutMs, bool log);
  virtual bool Receive(std::uint8_t* buffer, std::size_t count, std::size_t& received, bool log);
  // Reads and drops what arrives within the time-out (0: what has already arrived).
  virtual void DiscardInput(std::uint32_t timeoutMs);
  virtual bool Open(int port, std::uint32_t baud, std::uint8_t dataBits, std::uint8_t stopBits,
                    std::uint8_t parity, std::uint32_t readTimeoutMs);
  virtual bool ReadRaw(std::uint8_t* buffer, std::size_t count, std::size_t& received);
  virtual bool WriteRaw(const std::uint8_t* bytes, std::size_t count);
  virtual void LogTraffic(int kind, const std::uint8_t* bytes, std::size_t count);
  virtual bool OpenFull(int port, std::uint32_t baud, std::uint32_t readConstant,
                        std::uint32_t readMultiplier, std::uint32_t writeConstant,
                        std::uint32_t writeMultiplier, std::uint8_t dataBits,
                        std::uint8_t stopBits, std::uint8_t parity, std::uint32_t headerLength,
                        std::uint32_t lengthIndex, std::int32_t lengthAdjustment);
  virtual bool ReceiveFrame(std::uint8_t* buffer, std::size_t size, std::size_t& received,
                            std::uint32_t timeoutMs);
  virtual bool ReceiveFrame(std::uint8_t* buffer, std::size_t size, std::size_t& received);
  virtual int ReceiveFrameWithTimeout(std::uint8_t* buffer, std::size_t size,
                                      std::size_t& received, std::uint32_t timeoutMs);
  virtual int ReceiveFrameRaw(std::uint8_t* buffer, std::size_t size, std::size_t& received);

  bool SendBreak(std::uint32_t milliseconds);
  int GetPort() const { return m_port; }
  std::uint32_t GetBaud() const { return m_baud; }

  // "S,<port>,<baud>,<parity><data bits><stop bits>", e.g. S,1,9600,N81.
  static bool ParseSerialInitString(const std::string& text, int& port, std::uint32_t& baud,
                                    std::uint8_t& parity, std::uint8_t& dataBits,
                                    std::uint8_t& stopBits);
  static bool ParseSerialInitStringPortBaud(const std::string& text, int& port,
                                            std::uint32_t& baud);

 protected:
  // Opens the port by its device path instead of COM<n> (tests on pseudo-terminals).
  bool OpenFullDevice(const std::string& devicePath, int port, std::uint32_t baud,
                      std::uint32_t readConstant, std::uint8_t dataBits, std::uint8_t stopBits,
                      std::uint8_t parity, std::uint32_t headerLength, std::uint32_t lengthIndex,
                      std::int32_t lengthAdjustment);
  // The frame reader's numbers as an open stores them (header length, length index, length
  // adjustment); for readers driven without a port, such as the fuzz target.
  void SetFrameLayout(std::uint32_t headerLength, std::uint32_t lengthIndex,
                      std::int32_t lengthAdjustment) {
    m_headerLength = headerLength;
    m_lengthIndex = lengthIndex;
    m_lengthAdjustment = lengthAdjustment;
  }
  void SetStartByte(bool check, std::uint8_t startByte) {
    m_startCheck = check;
    m_startByte = startByte;
  }

 private:
  // The port's lock: recursive (a frame read holds it around its reads), and granted in the
  // order it was asked for. A thread that reads in a loop gives the lock up only for the moment
  // between two reads and would otherwise win it back every time, keeping a sender waiting
  // for as long as it reads.
  class PortLock {
   public:
    void lock();
    void unlock();

   private:
    std::mutex m_mutex;
    std::condition_variable m_turnChanged;
    std::uint64_t m_nextTicket = 0;
    std::uint64_t m_turn = 0;
    std::thread::id m_owner;
    int m_depth = 0;
  };

  // A temporary read time-out; called with the lock held from the set to the restore, so
  // that neither another thread's read nor its own time-out change comes in between.
  bool SetReadTimeout(std::uint32_t timeoutMs);
  bool RestoreReadTimeout();
  bool OpenDevice(const std::string& path, int port, std::uint32_t baud,
                  const lx::SerialTimeouts& timeouts, std::uint8_t dataBits,
                  std::uint8_t stopBits, std::uint8_t parity, std::uint32_t headerLength,
                  std::uint32_t lengthIndex, std::int32_t lengthAdjustment);

  PortLock m_lock;
  lx::SerialPortHandle m_handle;
  std::uint32_t m_baud = 0;
  int m_port = 0;
  std::uint32_t m_headerLength = 0;
  std::uint32_t m_lengthIndex = 0;
  std::int32_t m_lengthAdjustment = 0;
  std::ofstream m_log;
  bool m_startCheck = false;
  std::uint8_t m_startByte = 0;
  std::uint32_t m_configuredReadTimeout = 0;
};
