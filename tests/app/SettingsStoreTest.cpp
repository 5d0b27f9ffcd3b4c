// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file as the window keeps it: read once, changed in memory, written once
// per user action, with the same bytes the section writers give one after another.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/MainWindow.h"
#include "app/RecentFiles.h"
#include "platform/EventLoop.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

// Counts, as the kernel reports them, the times a file in a folder was replaced (a
// rename onto its name) or closed after writing.
class FileWriteCounter {
 public:
  FileWriteCounter(const std::string& folder, std::string name)
      : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(std::move(name)) {
    EXPECT_GE(m_fd, 0);
    EXPECT_GE(::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  }
  ~FileWriteCounter() { ::close(m_fd); }
  FileWriteCounter(const FileWriteCounter&) = delete;
  FileWriteCounter& operator=(const FileWriteCounter&) = delete;

  // The writes since the last call.
  int Take() {
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
      if (n <= 0) return writes;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && m_name == event->name) ++writes;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int m_fd;
  std::string m_name;
};

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<MainWindow> Start() {
    MainOptions o;
    o.startup_directory = dir.path().string();
    auto main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->StartUp();
    prompter.ClearShown();
    return main;
  }

  // The file as the section writers leave it, one save after another: the link's
  // section, the last project when the file names another, the recent projects when
  // they change.
  static std::string WrittenOneByOne(const std::string& path, const std::string& start, const std::string& saved) {
    test::WriteFileBytes(path, start);
    EXPECT_TRUE(WriteSettings(path, ReadSettings(path, Edition::Full), Edition::Full));
    if (ReadLastFile(path) != saved) {
      EXPECT_TRUE(WriteLastFile(path, saved));
    }
    const std::vector<std::string> recent = WithRecentFile(ReadRecentFiles(path), saved);
    if (recent != ReadRecentFiles(path)) {
      EXPECT_TRUE(WriteRecentFiles(path, recent));
    }
    return test::ReadFileBytes(path);
  }

  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
};

TEST_F(SettingsStoreTest, SaveAsWritesTheFileOnceWithTheBytesOfTheSectionWriters) {
  const std::string saved = dir.File("p.qvl");
  struct Case {
    const char* name;
    std::string start;  // "" : no settings file yet
  };
  const std::vector<Case> cases = {
      {"no file", ""},
      {"others' lines, another last project, no line break at the end",
       "[canshu]\r\n; bench 2\r\n m_com_num = 3 \r\nm_com_or_tcp=1\r\n[file]\r\nname=/else.qvl\r\n[recent]\r\n"
       "file1=/else.qvl\r\n[ports]\r\nCOM3=/dev/ttyUSB9"},
      {"the same last project, written by hand", "[file]\r\nNAME = " + saved + "\r\n[recent]\r\nfile1=" + saved + "\n"},
  };
  const std::string ini = dir.File(kSettingsFileName);
  std::filesystem::create_directory(dir.File("ref"));
  for (const Case& c : cases) {
    const std::string expected = WrittenOneByOne(dir.File("ref/x.ini"), c.start, saved);
    std::filesystem::remove(ini);
    if (!c.start.empty()) test::WriteFileBytes(ini, c.start);
    auto main = Start();
    FileWriteCounter writes(dir.path().string(), kSettingsFileName);
    prompter.save_paths = {saved};
    main->OnCommand(kCmdSaveAs);
    EXPECT_EQ(main->Document().Path(), saved) << c.name;
    EXPECT_EQ(writes.Take(), 1) << c.name;
    EXPECT_EQ(test::ReadFileBytes(ini), expected) << c.name;

    // Other actions that change settings write once too: a recent project that is gone.
    std::filesystem::remove(saved);
    main->OnCommand(kCmdRecentFile);
    EXPECT_EQ(writes.Take(), 1) << c.name;
    EXPECT_EQ(main->Settings().RecentFiles(), ReadRecentFiles(ini)) << c.name;
    EXPECT_EQ(std::count(main->Settings().RecentFiles().begin(), main->Settings().RecentFiles().end(), saved), 0);
    main->Shutdown();
  }
}

}  // namespace
}  // namespace iom
