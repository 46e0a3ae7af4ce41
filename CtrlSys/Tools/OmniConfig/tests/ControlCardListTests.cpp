// The card list file, the list's notifications, and the reader that follows the file as other
// programs change it.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "OmniConfig/Core/CardListReader.h"

namespace {

using namespace lx::omniconfig;
namespace fs = std::filesystem;

struct Recorder : IControlCardListClient {
  void OnControlCardListChange(const std::string& address, CardChange change) override {
    seen.push_back(std::to_string(static_cast<int>(change)) + " " + address);
  }
  std::vector<std::string> seen;
};

class CardListFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "omniconfig-cards-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
  }
  void TearDown() override { fs::remove_all(m_folder); }
  void Write(const std::string& text) {
    // As an editor saves: a new file moved over the old one.
    std::ofstream(m_folder / "edit.tmp", std::ios::binary) << text;
    fs::rename(m_folder / "edit.tmp", m_folder / kCardListFileName);
  }
  std::string Read() const {
    std::ifstream in(m_folder / kCardListFileName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path m_folder;
};

TEST(CardListText, LinesReadInAnyOrderAndFaultsNamedByLine) {
  const CardListText read =
      ParseCardListText("10.0.0.2\tB\r\n10.0.0.1\tA\n1.2.3.4\n\n1.2.3.4\t\n9.0.0.1\tx\ty\n10.0.0\tbad\n300.1.1.1\tbad");
  EXPECT_EQ(read.cards, (std::vector<ControlCard>{{0x0A000002, "B"}, {0x0A000001, "A"}, {0x01020304, ""},
                                                  {0x09000001, "x\ty"}, {0x0A000000, "bad"}}));
  EXPECT_EQ(read.faults, (std::vector<std::string>{"line 3: no TAB after the address",
                                                   "line 8: \"300.1.1.1\" is not an IPv4 address"}));
  EXPECT_EQ(CardAddressText(0x0A00001E), "10.0.0.30");
  EXPECT_FALSE(ParseCardAddress("10.0.0.256"));
}

TEST_F(CardListFolder, ListSortedSavedAndChangesToldOnce) {
  Write("10.0.0.2\tB\r\n10.0.0.1\tA\r\n10.0.0.1\tsecond\r\n1.2.3.10\tT\r\n1.2.3.4\tF\r\n");
  ControlCardList list;
  Recorder recorder;
  list.AddClient(&recorder);
  list.Open(m_folder.string());
  ASSERT_EQ(list.Cards().size(), 4u);
  EXPECT_EQ(list.Cards()[0].name, "F");   // 1.2.3.4 before 1.2.3.10
  EXPECT_EQ(list.Cards()[2].name, "A");   // the first line of an address counts
  EXPECT_EQ(recorder.seen.size(), 4u);
  recorder.seen.clear();

  list.Add("10.0.0.1", "other", true);      // present: nothing
  list.Remove("10.0.0.5", true);            // absent: nothing
  list.Rename("10.0.0.2", "B", true);       // same name: written, not told
  list.Rename("10.0.0.2", "Backup frame", true);
  list.Add("9.0.0.1", "Studio A", true);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"1 10.0.0.2", "0 9.0.0.1"}));
  EXPECT_EQ(Read(), "1.2.3.4\tF\r\n1.2.3.10\tT\r\n9.0.0.1\tStudio A\r\n10.0.0.1\tA\r\n10.0.0.2\tBackup frame\r\n");

  // Edited outside: one card dropped, one added, one renamed; the reload tells each once and
  // writes nothing.
  Write("1.2.3.4\tF\r\n1.2.3.10\tTen\r\n9.0.0.1\tStudio A\r\n10.0.0.2\tBackup frame\r\n10.0.0.9\tNew\r\n");
  const auto written = fs::last_write_time(m_folder / kCardListFileName);
  recorder.seen.clear();
  list.Reload();
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"0 10.0.0.9", "1 1.2.3.10", "2 10.0.0.1"}));
  EXPECT_EQ(fs::last_write_time(m_folder / kCardListFileName), written);
}

// The interface thread of the test: what the reader posts, run when the test asks.
class PostedWork {
 public:
  CardListReader::Post Post() {
    return [this](std::function<void()> work) {
      std::lock_guard lock(m_mutex);
      m_work.push_back(std::move(work));
      m_changed.notify_all();
    };
  }
  // Runs what was posted, waiting up to `timeout` for the first.
  bool RunPosted(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, timeout, [this] { return !m_work.empty(); })) return false;
    std::deque<std::function<void()>> work;
    work.swap(m_work);
    lock.unlock();
    for (auto& w : work) w();
    return true;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_work;
};

TEST_F(CardListFolder, ReaderFollowsAnEditOfTheFileOnTheInterfaceThread) {
  Write("10.0.0.7\tStudio A\r\nnot a card\r\n");
  PostedWork ui;
  std::vector<std::string> logged;
  CardListReader reader(m_folder.string(), ui.Post(), [&](const std::string& line) { logged.push_back(line); });
  Recorder recorder;
  reader.AddClient(&recorder);
  ASSERT_TRUE(reader.Watching());
  ASSERT_EQ(reader.List().Cards().size(), 1u);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("line 2: no TAB after the address"), std::string::npos);

  Write("10.0.0.7\tStudio A\r\n192.168.1.20\tBackup frame\r\n");
  // An editor's save may come as several changes: the reloads run until the card is in.
  while (recorder.seen.empty() && ui.RunPosted()) {
  }
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"0 192.168.1.20"}));
  EXPECT_EQ(reader.NameOf("192.168.1.20"), "Backup frame");

  // The tool's own write comes back as a reload that finds nothing new.
  reader.RenameCard("10.0.0.7", "Studio B");
  EXPECT_EQ(recorder.seen.back(), "1 10.0.0.7");
  ui.RunPosted(std::chrono::milliseconds(2000));
  EXPECT_EQ(recorder.seen.size(), 2u);
  EXPECT_GE(reader.Reloads(), 2u);
}

TEST(CardListReader, AMissingFolderIsNotWatched) {
  PostedWork ui;
  CardListReader reader("/nonexistent/omniconfig", ui.Post());
  EXPECT_FALSE(reader.Watching());
  EXPECT_TRUE(reader.List().Cards().empty());
}

}  // namespace
