// SPDX-License-Identifier: GPL-3.0-or-later
// A read from the module through the window's logic: only a read that ends changes the
// project, as one step that the user did not make by hand; a read given up on the way
// leaves everything as it was and asks nothing.
#include <gtest/gtest.h>

#include <functional>

#include "app/ProjectFile.h"
#include "link/Frame.h"
#include "link/ModuleContents.h"
#include "support/MainWindowFixture.h"

namespace iom {
namespace {

using test::Named;

class MainWindowRead : public test::MainWindowFixture {
 protected:
  // Opens a project of the named entries with packet 1 "p1", over the LAN link (which
  // is not connected: the module's answers are handed to the session below).
  void OpenProject(const std::string& names) {
    InstructionList program;
    for (char c : names) program.Append(Named(c));
    auto packets = std::make_unique<PacketTable>();
    (*packets)[0].m_text = "p1";
    ASSERT_TRUE(WriteProject(project, program, *packets, Edition::Full, nullptr, nullptr));
    prompter.open_paths = {project};
    main.OnCommand(kCmdOpen);
    ASSERT_EQ(Program(), names);
    main.Link().m_link_mode = kLinkLan;
    prompter.ClearShown();
  }

  // The module's answer to the request the session waits for.
  void Answer(std::uint8_t letter, const ByteImage& data) {
    const std::vector<std::uint8_t> frame = BuildReadResponse(1, letter, data.data(), data.size());
    main.Session().OnLanBytes(frame.data(), frame.size());
  }
  // Answers the header of a program of the named entries, then the first `records` of them.
  void ModuleSends(const std::string& names, std::size_t records) {
    InstructionList program;
    for (char c : names) program.Append(Named(c));
    const std::vector<ByteImage> images = ProgramImages(program, Edition::Full);
    Answer(kLetterReadRecord, ImageHeader(images));
    for (std::size_t i = 0; i < records; ++i) {
      ByteImage record = images[i];
      record.resize(kReadRecordLength, 0);
      Answer(kLetterReadRecord, record);
    }
  }

  // The answer to the clock query that closes a read.
  void ModuleCloses() { Answer(kSentinelLetter, {0, 0, 0, 0}); }

  std::string project = dir.File("p.qvl");
};

TEST_F(MainWindowRead, AReadGivenUpLeavesTheProjectAsItWas) {
  struct Case {
    const char* name;
    std::function<void()> interrupt;
  } cases[] = {
      {"no answer", [&] { main.Session().AbandonOperation(AbandonReason::NoAnswer); }},
      {"a damaged answer", [&] { main.Session().AbandonOperation(AbandonReason::DamagedAnswer); }},
      {"another operation", [&] { main.OnCommand(kCmdReadModuleClock); }},
      {"stopped by the user", [&] { main.Session().StopOperation(); }},
  };
  for (const Case& c : cases) {
    OpenProject("ABCD");
    const std::string bytes = test::ReadFileBytes(project);
    main.OnCommand(kCmdReadAll);
    ModuleSends("XY", 1);
    EXPECT_FALSE(main.Document().IsModified()) << c.name;  // a read counts only once it has ended
    c.interrupt();
    EXPECT_EQ(Program(), "ABCD") << c.name;
    EXPECT_FALSE(main.Document().IsModified()) << c.name;
    EXPECT_FALSE(main.Document().History().CanUndo()) << c.name;
    ModuleSends("XY", 2);  // late answers change nothing either
    EXPECT_EQ(Program(), "ABCD") << c.name;

    // The same for the packet list.
    main.OnCommand(kCmdReadPacketList);
    Answer(kLetterReadPacket, {3, 0, 'x'});
    c.interrupt();
    EXPECT_EQ(main.Host().Packets()[0].m_text, "p1") << c.name;
    EXPECT_FALSE(main.Document().IsModified()) << c.name;

    // Nothing to ask about when the project is left, and the file stays as it was.
    prompter.ClearShown();
    main.OnCommand(kCmdNew);
    for (const MessageSpec& box : prompter.shown) EXPECT_NE(box.buttons, MsgButtons::SaveDiscardCancel) << c.name;
    EXPECT_EQ(test::ReadFileBytes(project), bytes) << c.name;
  }
}

// A read that ends replaces the program as one step, which is a change: but not one
// made by hand, so Enter on the question before leaving does not write it over the
// file (取消 is the default); after a change by hand 保存 is the default again.
TEST_F(MainWindowRead, AReadThatEndsIsOneStepNotMadeByHand) {
  OpenProject("ABCD");
  main.OnCommand(kCmdReadAll);
  ModuleSends("XABCD", 5);
  EXPECT_FALSE(main.Document().IsModified());  // not before the read is closed
  ModuleCloses();
  EXPECT_EQ(main.Session().State(), OperationState::Idle);
  EXPECT_EQ(Program(), "ABCD");  // the entries behind the new one got their remarks back
  EXPECT_EQ(main.Document().Program().Count(), 5u);
  EXPECT_TRUE(main.Document().IsModified());

  struct Ask {
    const char* name;
    std::function<void()> before;
    MsgAnswer default_answer;
  } asks[] = {
      {"after the read", [] {}, MsgAnswer::Cancel},
      {"after a change by hand as well", [&] { main.OnSelectionChanged(0), main.OnCommand(kCmdMoveDown); },
       MsgAnswer::Cancel},
      {"after the read was undone and a change made by hand", [&] {
         main.OnCommand(kCmdUndo), main.OnCommand(kCmdUndo);
         main.OnSelectionChanged(0), main.OnCommand(kCmdMoveDown);
       },
       MsgAnswer::Save},
  };
  for (const Ask& a : asks) {
    a.before();
    prompter.ClearShown();
    prompter.answers = {MsgAnswer::Cancel};
    main.OnKey(Key::Escape);
    ASSERT_EQ(prompter.shown.size(), 1u) << a.name;
    EXPECT_EQ(prompter.shown[0].buttons, MsgButtons::SaveDiscardCancel) << a.name;
    EXPECT_EQ(prompter.shown[0].default_answer.value_or(MsgAnswer::Save), a.default_answer) << a.name;
    EXPECT_FALSE(main.IsShutDown()) << a.name;
  }
}

// A record answer more than the read asked for (one the module gave twice) makes the
// read start again; met again, the read keeps nothing and says so.
TEST_F(MainWindowRead, AReadWhoseAnswersCannotBeTrustedIsReadAgainOrKeepsNothing) {
  for (const bool second_clean : {true, false}) {
    SCOPED_TRACE(second_clean ? "clean when read again" : "the same again");
    OpenProject("ABCD");
    main.OnCommand(kCmdReadAll);
    ModuleSends("XY", 2);
    ModuleSends("XY", 0);  // one record answer too many, where the closing answer belongs
    ModuleCloses();
    EXPECT_EQ(main.Session().State(), OperationState::ReadProgram);  // reading again
    EXPECT_EQ(Program(), "ABCD");
    EXPECT_FALSE(main.Document().IsModified());
    ModuleSends("XY", 2);
    if (!second_clean) ModuleSends("XY", 0);
    ModuleCloses();
    EXPECT_EQ(main.Session().State(), OperationState::Idle);
    // Entries read have no remarks (X and Y line up with none of ABCD).
    EXPECT_EQ(Program(), second_clean ? "" : "ABCD");
    EXPECT_EQ(main.Document().Program().Count(), second_clean ? 2u : 4u);
    EXPECT_EQ(main.Document().IsModified(), second_clean);
    EXPECT_EQ(main.Document().History().CanUndo(), second_clean);
    ASSERT_FALSE(prompter.shown.empty());
    EXPECT_EQ(prompter.shown.back().text.rfind(second_clean ? "全部数据已读取完毕！" : "未能读取：", 0), 0u)
        << prompter.shown.back().text;
  }
}

}  // namespace
}  // namespace iom
