// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo of every change of the program and the packets, the modified state it
// gives, the remarks a read from the module gets back, and the question before unsaved
// work is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/PacketListDialog.h"
#include "app/ProjectFile.h"
#include "support/MainWindowFixture.h"

namespace iom {
namespace {

using test::Named;

class MainWindowHistory : public test::MainWindowFixture {
 protected:
  // The program, the selected row and the text of packet 1, as one string.
  std::string State() { return Program() + "|" + std::to_string(main.SelectedRow()) + "|" + main.Host().Packets()[0].m_text; }

  // A project file holding the named entries.
  std::string ProjectOf(const std::string& names) {
    InstructionList program;
    for (char c : names) program.Append(Named(c));
    auto packets = std::make_unique<PacketTable>();
    const std::string path = dir.File(names + ".qvl");
    EXPECT_TRUE(WriteProject(path, program, *packets, Edition::Full, nullptr, nullptr));
    return path;
  }

  // A read of the program from the module giving the named entries, their remarks lost
  // on the way as the module never has them.
  void ReadFromModule(const std::string& names) {
    main.Host().ProgramReadStarted();
    for (char c : names) {
      Instruction e = Named(c);
      e.m_remark.clear();
      main.Host().ProgramEntryRead(e);
    }
    main.Host().ProgramReadFinished();
  }
};

TEST_F(MainWindowHistory, EveryChangeIsUndoneAndRedoneWithItsSelection) {
  const std::string import = ProjectOf("PQ");
  struct Case {
    const char* name;
    std::function<void()> command;
  } cases[] = {
      {"add", [&] { EditorGives('X'), main.OnCommand(kCmdAdd); }},
      {"add before", [&] { EditorGives('X'), main.OnCommand(kCmdAddBefore); }},
      {"modify", [&] { EditorGives('X'), main.OnListDoubleClicked(); }},
      {"delete", [&] { main.OnKey(Key::Delete); }},
      {"delete all", [&] { main.OnCommand(kCmdDeleteAll); }},
      {"paste at the end", [&] { main.OnCommand(kCmdPasteEnd); }},
      {"paste at the selection", [&] { main.OnKey(Key::CtrlV); }},
      {"import at the end", [&] { prompter.open_paths = {import}, main.OnCommand(kCmdImportEnd); }},
      {"import at the selection", [&] { prompter.open_paths = {import}, main.OnCommand(kCmdImportSelection); }},
      {"move up", [&] { main.OnCommand(kCmdMoveUp); }},
      {"move down", [&] { main.OnCommand(kCmdMoveDown); }},
      {"drop", [&] { main.OnRowDropped(0, 3); }},
      {"read from the module", [&] { ReadFromModule("XBY"); }},
      {"packet edited", [&] {
         dialogs.packet_list = [](PacketListDialog& d) {
           d.OnSelectionChanged(0);
           d.OnTextEdited("new");
           d.OnConfirm();
         };
         main.OnCommand(kCmdEditPackets);
       }},
      {"packets read", [&] {
         main.Host().PacketReadStarted();
         DataPacket read;
         read.m_text = "read";
         main.Host().PacketRead(0, read);
         main.Host().PacketReadFinished();
       }},
  };
  for (const Case& c : cases) {
    SetProgram("ABCD", 1);
    main.Host().Packets()[0].m_text = "old";
    main.Clipboard().RemoveAll();
    main.Clipboard().Append(Named('X'));
    main.Clipboard().Append(Named('Y'));
    const std::string before = State();
    c.command();
    const std::string after = State();
    ASSERT_NE(after, before) << c.name;
    main.OnCommand(kCmdUndo);
    EXPECT_EQ(State(), before) << c.name;
    main.OnKey(Key::Other);
    main.OnCommand(kCmdRedo);
    EXPECT_EQ(State(), after) << c.name;
    main.OnCommand(kCmdUndo);
    EXPECT_EQ(State(), before) << c.name;
    EXPECT_EQ(main.GetListing().rows, RenderListing(main.Document().Program(), 1, Edition::Full).rows) << c.name;
  }
}

TEST_F(MainWindowHistory, ModifiedUntilSavedAndAgainAfterAnUndo) {
  EXPECT_FALSE(main.Document().IsModified());
  SetProgram("AB", 0);
  EXPECT_TRUE(main.Document().IsModified());
  prompter.save_paths = {dir.File("p")};
  main.OnCommand(kCmdSave);
  EXPECT_FALSE(main.Document().IsModified());
  main.OnCommand(kCmdMoveDown);
  EXPECT_TRUE(main.Document().IsModified());
  main.OnCommand(kCmdUndo);
  EXPECT_FALSE(main.Document().IsModified());
  main.OnCommand(kCmdUndo);  // behind the save
  EXPECT_TRUE(main.Document().IsModified());
  main.OnCommand(kCmdRedo);
  EXPECT_FALSE(main.Document().IsModified());

  // Changes that change nothing are no steps: an unchanged modify, copying, an empty paste.
  EditorGives('A');
  main.OnSelectionChanged(0);
  main.OnListDoubleClicked();
  main.OnKey(Key::CtrlX);
  main.OnCommand(kCmdClearBuffer);
  main.OnCommand(kCmdPasteEnd);
  EXPECT_FALSE(main.Document().IsModified());

  // Opening a project starts afresh: nothing to undo, not modified.
  prompter.open_paths = {dir.File("p.qvl")};
  main.OnCommand(kCmdOpen);
  EXPECT_FALSE(main.Document().IsModified());
  EXPECT_FALSE(main.Document().History().CanUndo());
}

TEST_F(MainWindowHistory, ManyStepsBack) {
  SetProgram("", -1);
  for (int i = 0; i < 150; ++i) {
    EditorGives(static_cast<char>('a' + i % 26));
    main.OnCommand(kCmdAdd);
  }
  for (int i = 0; i < 150; ++i) main.OnCommand(kCmdUndo);
  EXPECT_EQ(Program(), "");
  EXPECT_FALSE(main.Document().IsModified());  // back at the empty program New started
}

// After a read from the module the entries get their remarks back where the two
// programs line up as the verify and the compare line them up (RemarksBack): here the
// old program behind one new entry. The program is then modified.
TEST_F(MainWindowHistory, RemarksComeBackWhereTheProgramsLineUp) {
  SetProgram("ABCD", -1);
  prompter.save_paths = {dir.File("p")};
  main.OnCommand(kCmdSave);
  ReadFromModule("XABCD");
  ASSERT_EQ(main.Document().Program().Count(), 5u);
  std::vector<std::string> remarks;
  for (std::size_t i = 0; i < 5; ++i) remarks.push_back(main.Document().Program().At(i).m_remark);
  EXPECT_EQ(remarks, (std::vector<std::string>{"", "A", "B", "C", "D"}));
  EXPECT_TRUE(main.Document().IsModified());
  EXPECT_EQ(main.SelectedRow(), -1);
  main.OnCommand(kCmdUndo);  // one step: the program as it was before the read
  EXPECT_EQ(Program(), "ABCD");
  EXPECT_FALSE(main.Document().IsModified());
}

// Undo waits while a read is still running: the read goes on and changes nothing until
// it has ended; then one undo gives the program back.
TEST_F(MainWindowHistory, UndoWaitsForARunningRead) {
  SetProgram("ABCD", 2);
  main.Session().SetState(OperationState::ReadProgram);
  main.Host().ProgramReadStarted();
  main.Host().ProgramEntryRead(Named('X'));
  main.OnCommand(kCmdUndo);
  main.OnCommand(kCmdRedo);
  EXPECT_EQ(main.Session().State(), OperationState::ReadProgram);
  EXPECT_EQ(Program(), "ABCD");
  main.Host().ProgramEntryRead(Named('Y'));
  main.Session().SetState(OperationState::Idle);
  main.Host().ProgramReadFinished();
  EXPECT_EQ(Program(), "XY");
  main.OnCommand(kCmdUndo);
  EXPECT_EQ(Program(), "ABCD");
  EXPECT_EQ(main.SelectedRow(), 2);
}

// Exit, Esc, the close box, the end of the session, New and Open ask only when the
// project is modified; 保存 saves (Save as when there is no path yet) and goes on only
// when the save succeeded.
TEST_F(MainWindowHistory, UnsavedWorkIsAskedAboutBeforeItIsLeft) {
  const std::string other = ProjectOf("PQ");
  struct Trigger {
    const char* name;
    std::function<bool(MainWindow&)> run;  // true when it went on
  } triggers[] = {
      {"exit", [](MainWindow& m) { return m.OnCommand(kCmdExit), m.IsShutDown(); }},
      {"escape", [](MainWindow& m) { return m.OnKey(Key::Escape), m.IsShutDown(); }},
      {"close box", [](MainWindow& m) { return m.RequestClose(); }},
      {"session end", [](MainWindow& m) { return m.OnSessionEnding(); }},
      {"new", [](MainWindow& m) { return m.OnCommand(kCmdNew), m.Document().Program().Count() == 0; }},
      {"open", [&](MainWindow& m) {
         prompter.open_paths = {other};
         m.OnCommand(kCmdOpen);
         prompter.open_paths.clear();
         return m.Document().Path() == other;
       }},
  };
  struct Answer {
    MsgAnswer answer;
    bool has_path;  // else 保存 runs Save as, whose dialog is cancelled
    bool goes_on;
  } answers[] = {
      {MsgAnswer::Save, true, true},
      {MsgAnswer::Save, false, false},
      {MsgAnswer::Discard, true, true},
      {MsgAnswer::Cancel, true, false},
  };
  for (const Trigger& t : triggers) {
    for (const Answer& a : answers) {
      const std::string project = dir.File("guarded.qvl");
      std::filesystem::remove(project);
      MainWindow m(Options(Edition::Full), loop, prompter, dialogs);
      m.StartUp();
      EditorGives('A');
      m.OnCommand(kCmdAdd);
      if (a.has_path) {
        prompter.save_paths = {project};
        m.OnCommand(kCmdSaveAs);
        EditorGives('B');
        m.OnCommand(kCmdAdd);
      }
      prompter.ClearShown();
      prompter.answers = {a.answer};
      EXPECT_EQ(t.run(m), a.goes_on) << t.name << " " << static_cast<int>(a.answer);
      ASSERT_FALSE(prompter.shown.empty()) << t.name;
      EXPECT_EQ(prompter.shown[0].text, "当前工程已修改，是否保存？");
      EXPECT_EQ(prompter.shown[0].caption, "iomconf");
      EXPECT_EQ(prompter.shown[0].buttons, MsgButtons::SaveDiscardCancel);
      const bool saved = a.answer == MsgAnswer::Save && a.has_path;
      if (a.has_path) {
        EXPECT_EQ(ReadProject(project, PlaceMode::Replace, -1, *std::make_unique<InstructionList>(),
                              *std::make_unique<PacketTable>(), Edition::Full)
                      .entries_read,
                  saved ? 2u : 1u)
            << t.name;
      }
      m.Shutdown();
    }
  }
}

TEST_F(MainWindowHistory, NotModifiedClosesAtOnceWithoutWritingTheSettings) {
  SetProgram("AB", 0);
  prompter.save_paths = {dir.File("p")};
  main.OnCommand(kCmdSave);
  std::filesystem::remove(main.Settings().Path());
  main.OnCommand(kCmdMoveDown);
  main.OnCommand(kCmdUndo);
  prompter.ClearShown();
  main.OnKey(Key::Escape);
  EXPECT_TRUE(main.IsShutDown());
  EXPECT_TRUE(prompter.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(main.Settings().Path()));
}

// After the session's question was answered, the close that ends the session asks no
// more; a change made after it (the logout was cancelled elsewhere) is asked about again.
TEST_F(MainWindowHistory, TheSessionsAnswerStandsUntilTheNextChange) {
  SetProgram("AB", 0);
  prompter.answers = {MsgAnswer::Discard};
  EXPECT_TRUE(main.OnSessionEnding());
  main.OnCommand(kCmdMoveDown);
  prompter.ClearShown();
  prompter.answers = {MsgAnswer::Cancel};
  EXPECT_FALSE(main.RequestClose());
  EXPECT_EQ(prompter.shown.size(), 1u);
  prompter.answers = {MsgAnswer::Discard};
  EXPECT_TRUE(main.OnSessionEnding());
  prompter.ClearShown();
  EXPECT_TRUE(main.RequestClose());
  EXPECT_TRUE(prompter.shown.empty());
}

}  // namespace
}  // namespace iom
