// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windows with a recovery folder of their own, a wall clock and an interval clock the
// test sets, scripted boxes and dialogs: for the tests of recovery copies.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "editor/ConditionActionDialog.h"
#include "platform/EventLoop.h"
#include "support/NamedEntry.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom::test {

inline std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

inline std::string Remarks(const InstructionList& program) {
  std::string s;
  for (const Instruction& e : program.Entries()) s += e.m_remark;
  return s;
}

class RecoveryRig : public ::testing::Test {
 protected:
  // A window started as the program starts it; `open_file` as named on the command line.
  std::unique_ptr<MainWindow> Start(MsgAnswer offer = MsgAnswer::Later,
                                    std::optional<std::string> open_file = std::nullopt) {
    MainOptions o;
    o.startup_directory = dir.path().string();
    o.recovery_folder = folder;
    o.clock = [this] { return wall; };
    o.open_file = std::move(open_file);
    prompter.default_recovery_answer = offer;
    auto main = std::make_unique<MainWindow>(o, loop, prompter, dialogs);
    main->StartUp();
    main->Recovery()->SetClock([this] { return now; });
    return main;
  }

  // Adds an entry for each name after the last one: an upper-case name a condition, a
  // lower-case one an action (so that "AaBb" are two rules).
  void Add(MainWindow& main, const std::string& names) {
    for (char c : names) {
      dialogs.editor = [c](ConditionActionDialog& d) {
        d.m_entry = Named(c);
        d.m_entry.m_is_action = c >= 'a' && c <= 'z';
        return true;
      };
      main.OnSelectionChanged(static_cast<int>(main.Document().Program().Count()) - 1);
      main.OnCommand(kCmdAdd);
    }
  }

  // The timer's turn at `at` seconds, and the copy written.
  void TickAt(MainWindow& main, int at) {
    now = std::chrono::steady_clock::time_point(std::chrono::seconds(at));
    main.OnTimer();
    main.Recovery()->Flush();
  }

  // What a window's copy holds ("-" when there is none).
  std::string CopyOf(MainWindow& main) {
    const std::string path = main.Recovery()->CopyPath();
    if (path.empty() || !std::filesystem::exists(path)) return "-";
    InstructionList program;
    auto packets = std::make_unique<PacketTable>();
    EXPECT_TRUE(ReadProject(path, PlaceMode::Replace, -1, program, *packets, Edition::Full).ok);
    return Remarks(program);
  }

  // A copy left as a window killed with unsaved work leaves it: `saved` saved as
  // `path` first (nothing saved when the path is empty), then `unsaved` added. The
  // copy is made at the time `wall` holds. Returns the copy's file.
  std::string LeaveCopy(const std::string& saved, const std::string& path, const std::string& unsaved) {
    auto main = Start();
    if (!path.empty()) {
      Add(*main, saved);
      prompter.save_paths = {path};
      main->OnCommand(kCmdSave);
    }
    Add(*main, unsaved);
    main->OnSessionEndingWithoutQuestion();
    return main->Recovery()->CopyPath();
  }

  std::size_t FilesInFolder() const { return FilesIn(folder); }
  static std::size_t FilesIn(const std::string& path) {
    std::error_code ec;
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
      if (!entry.is_directory()) ++n;
    return n;
  }

  std::vector<MessageSpec> Offers() const { return Shown(MsgButtons::RestoreDiscardLater); }
  // The notices of copies that start-up did not offer.
  std::vector<MessageSpec> Notices() const {
    std::vector<MessageSpec> notices;
    for (const MessageSpec& box : Shown(MsgButtons::Ok))
      if (box.text.ends_with("个恢复副本未在启动时提供恢复：")) notices.push_back(box);
    return notices;
  }
  std::vector<MessageSpec> Shown(MsgButtons buttons) const {
    std::vector<MessageSpec> boxes;
    for (const MessageSpec& box : prompter.shown)
      if (box.buttons == buttons) boxes.push_back(box);
    return boxes;
  }

  TempDir dir;
  std::string folder = dir.File("state/iomconf/recovery");
  std::string project = dir.File("p.qvl");
  std::int64_t wall = std::time(nullptr);
  std::chrono::steady_clock::time_point now{};
  EventLoop loop;
  ScriptedPrompter prompter;
  ScriptedDialogs dialogs;
};

}  // namespace iom::test
