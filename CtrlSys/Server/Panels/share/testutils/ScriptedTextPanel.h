// A scripted text-display panel for end-to-end tests: scripted_text_panel.py (LX_SCRIPTED_PANEL
// names it) in another process, speaking the panel protocol on UDP to a panel server's port,
// driven one command line at a time; the display messages it saw come back with their lamps.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace lx::panel::testing {

// The python3 panel, one command line in and one answer line out.
class ScriptedTextPanel {
 public:
  explicit ScriptedTextPanel(std::uint16_t serverPort) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      const std::string port = std::to_string(serverPort);
      execlp("python3", "python3", LX_SCRIPTED_PANEL, port.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_toScript = fdopen(in[1], "w");
    m_fromScript = fdopen(out[0], "r");
  }
  ~ScriptedTextPanel() {
    if (m_toScript) fclose(m_toScript);  // the script ends at the end of its input
    if (m_fromScript) fclose(m_fromScript);
    if (m_pid > 0) waitpid(m_pid, nullptr, 0);
  }

  std::string Command(const std::string& line) {
    if (!m_toScript || !m_fromScript) return "no script";
    std::fprintf(m_toScript, "%s\n", line.c_str());
    std::fflush(m_toScript);
    char answer[1024] = {};
    if (!std::fgets(answer, sizeof answer, m_fromScript)) return "no answer";
    std::string text(answer);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  // Presses a button and waits for a display whose text holds `text` and whose lamp of
  // `button` is `lamp`; the last display seen when none does.
  std::string PressUntil(std::int32_t press, const std::string& text, std::int32_t button, int lamp) {
    Command("press " + std::to_string(press));
    return WaitFor(text, button, lamp);
  }
  std::string WaitFor(const std::string& text, std::int32_t button, int lamp) {
    std::string seen;
    for (int display = 0; display < 20; ++display) {
      seen = Command("wait " + text);
      if (seen.rfind("ok ", 0) != 0) return seen;
      if (Lamp(seen, button) == lamp) return "ok";
    }
    return seen;
  }

 private:
  static int Lamp(const std::string& answer, std::int32_t button) {
    const std::size_t bar = answer.rfind('|');
    const std::size_t at = bar + 1 + static_cast<std::size_t>(2 * button);
    if (bar == std::string::npos || at + 2 > answer.size()) return -1;
    return std::stoi(answer.substr(at, 2), nullptr, 16);
  }

  pid_t m_pid = -1;
  FILE* m_toScript = nullptr;
  FILE* m_fromScript = nullptr;
};

}  // namespace lx::panel::testing
