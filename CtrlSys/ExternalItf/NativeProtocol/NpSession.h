// One native-protocol peer's requests, answered one at a time on its connection's thread (the
// only thread that calls the link for it): each frame's command is looked up, carried out
// through the application's link and answered with the replies it takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ExternalItf/NativeProtocol/NpLink.h"
#include "ExternalItf/NativeProtocol/NpWire.h"
#include "Interfaces/LxTypes.h"

namespace lx::np {

struct NpSessionServices {
  // Sends one finished frame; false once the connection is gone.
  std::function<bool(const std::string& frame)> send;
  std::function<void(LxLocalLogMode level, const std::string& text)> log;
  // Sets the local clock; false when the system refused (or the setting does not allow it).
  std::function<bool(const std::tm& local)> setClock;
  // The pauses that pace long replies.
  std::function<void(std::chrono::milliseconds)> pause;
};

class NpSession {
 public:
  NpSession(INpLink& link, NpSessionServices services);

  // One candidate frame from the reader; frames that fail the check or carry no command of the
  // table are dropped without a reply.
  void HandleFrame(std::string_view frame);

 private:
  struct Command;
  static const Command* FindCommand(std::uint16_t key);

  // Replies. False once the connection is gone.
  bool Send(NpMessage& message);
  void SendEr(std::string_view code, std::string_view command, bool always);
  void SendKb(std::string_view sub, std::string_view value, int closingTabs);
  void LogUnassigned(std::string_view letters, std::string_view parameter);
  void LogUnassignedParameter(std::string_view letters, std::string_view parameter);

  // Handlers, one per command.
  void QueryByName(std::string_view parameter);       // QD
  void QueryByNameKeep(std::string_view parameter);   // Qd
  void QueryByIndex(std::string_view parameter, std::string_view reply, bool withBitmaps,
                    std::chrono::milliseconds pace);  // QI, Qi, QJ, Qj
  void QueryCombined(std::string_view parameter);     // QC
  void QueryNames(std::string_view parameter);        // QN
  void QueryTime(std::string_view parameter);         // QT
  void SetTime(std::string_view parameter);           // ST
  void TakeByName(std::string_view parameter);        // TD
  void TakeSeveral(std::string_view parameter);       // TA
  void TakeByIndex(std::string_view parameter);       // TI
  void TakeSeveralByIndex(std::string_view parameter);  // TJ
  void Protect(std::string_view parameter, bool protect);  // PR, UP
  void Background(std::string_view parameter);        // BK
  void Nothing(std::string_view) {}                   // CT

  void SendNameList(char kind, bool withIndex, std::chrono::milliseconds pace);
  void SendLevelList();
  // False once the connection is gone (a split reply then stops).
  bool SendStatus(const NpDestinationStatus& status, std::string_view command, char address, int closingTabs,
                  bool byIndex, bool withBitmaps);
  void SendStatusList(const NpStatusTable& table, std::string_view command, bool split, int closingTabs,
                      bool byIndex, bool withBitmaps, std::chrono::milliseconds pace);
  void AnswerTake(std::string_view command, int result, bool byIndex);

  INpLink& m_link;
  NpSessionServices m_services;
  bool m_echo = false;
  std::string m_echoStatus = "OFF";
  std::string m_refreshText = "00";
  std::uint16_t m_refresh = 0;
};

}  // namespace lx::np
