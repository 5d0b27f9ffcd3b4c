// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's editing and clipboard commands, driven through the logic with a
// scripted editor: what the program holds and which row is selected afterwards.
#include <gtest/gtest.h>

#include <functional>

#include "support/MainWindowFixture.h"

namespace iom {
namespace {

using test::Named;

class MainWindowEdit : public test::MainWindowFixture {};

TEST_F(MainWindowEdit, AddCommandsPlaceAndSelectTheNewEntry) {
  struct Case {
    const char* before;
    int selected;
    int command;
    const char* after;
    int selected_after;
  } cases[] = {
      {"", -1, kCmdAdd, "D", 0},          // into an empty program
      {"ABC", -1, kCmdAdd, "ABCD", 0},    // no selection: appended, first row selected
      {"ABC", 1, kCmdAdd, "ABDC", 2},     // after the selection
      {"ABC", 1, kCmdAddBefore, "ADBC", 1},
      {"ABC", 1, kCmdAddAfter, "ABDC", 2},
  };
  for (const Case& c : cases) {
    SetProgram(c.before, c.selected);
    EditorGives('D');
    main.OnCommand(c.command);
    EXPECT_EQ(Program(), c.after) << c.before << " " << c.command;
    EXPECT_EQ(main.SelectedRow(), c.selected_after) << c.before << " " << c.command;
    EXPECT_EQ(main.GetListing().rows.size(), main.Document().Program().Count());
  }
}

TEST_F(MainWindowEdit, SecondAddWithoutSelectionInsertsAfterTheFirstRow) {
  SetProgram("ABC", -1);
  EditorGives('D');
  main.OnCommand(kCmdAdd);
  EditorGives('E');
  main.OnCommand(kCmdAdd);
  EXPECT_EQ(Program(), "AEBCD");
}

TEST_F(MainWindowEdit, CancelledEditorsChangeNothing) {
  for (int command : {kCmdAdd, kCmdAddBefore, kCmdAddAfter}) {
    SetProgram("ABC", 1);
    EditorCancels();
    main.OnCommand(command);
    EXPECT_EQ(Program(), "ABC");
  }
  SetProgram("ABC", 2);
  EditorCancels();
  main.OnListDoubleClicked();
  EXPECT_EQ(Program(), "ABC");
  EXPECT_EQ(main.SelectedRow(), 2);  // modify rebuilds the listing and keeps the row
  EditorGives('X');
  main.OnListDoubleClicked();
  EXPECT_EQ(Program(), "ABX");
  EXPECT_EQ(main.SelectedRow(), 2);
}

TEST_F(MainWindowEdit, CommandsThatNeedASelectionSayWhenThereIsNone) {
  SetProgram("ABC", -1);
  const int before_runs = dialogs.editor_runs;
  for (int command : {kCmdAddBefore, kCmdAddAfter, kCmdDelete}) main.OnCommand(command);
  main.OnKey(Key::Delete);
  main.OnListDoubleClicked();  // modify without a selection: silently nothing
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>(4, "您没有选择信息！"));
  EXPECT_EQ(prompter.shown[0].caption, "注意：");
  EXPECT_EQ(dialogs.editor_runs, before_runs);
  EXPECT_EQ(Program(), "ABC");
}

TEST_F(MainWindowEdit, DeleteAsksAndSelectsTheEntryThatMovedUp) {
  SetProgram("ABC", 0);
  prompter.answers = {MsgAnswer::No};
  main.OnKey(Key::Delete);
  EXPECT_EQ(Program(), "ABC");
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "确认要删除本条信息吗？");
  EXPECT_EQ(prompter.shown[0].caption, "警告");

  main.OnCommand(kCmdDelete);
  EXPECT_EQ(Program(), "BC");
  EXPECT_EQ(main.SelectedRow(), 0);

  main.OnSelectionChanged(1);
  main.OnCommand(kCmdDelete);
  EXPECT_EQ(Program(), "B");
  EXPECT_EQ(main.SelectedRow(), -1);  // the last entry was removed
}

TEST_F(MainWindowEdit, DeleteAllAsksEvenWhenEmpty) {
  main.OnCommand(kCmdDeleteAll);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "确认要删除全部信息吗？");
  SetProgram("AB", 1);
  prompter.answers = {MsgAnswer::No};
  main.OnCommand(kCmdDeleteAll);
  EXPECT_EQ(Program(), "AB");
  main.OnCommand(kCmdDeleteAll);
  EXPECT_EQ(Program(), "");
  EXPECT_EQ(main.GetListing().size_label, "程序大小：0 字节");
}

TEST_F(MainWindowEdit, ClipboardCopiesAndPastes) {
  SetProgram("ABC", 2);
  main.OnKey(Key::CtrlC);
  main.OnSelectionChanged(0);
  main.OnKey(Key::CtrlC);
  main.OnSelectionChanged(1);
  main.OnKey(Key::CtrlC);
  main.OnCommand(kCmdPasteEnd);
  EXPECT_EQ(Program(), "ABCCAB");
  EXPECT_EQ(main.SelectedRow(), -1);

  // Ctrl+X with no selection keeps the buffer; the program is never cut.
  main.OnKey(Key::CtrlX);
  EXPECT_EQ(main.Clipboard().Count(), 3u);

  SetProgram("ABC", 1);
  main.OnCommand(kCmdClearBuffer);
  main.OnKey(Key::CtrlV);  // empty buffer: nothing changes, the row stays
  EXPECT_EQ(Program(), "ABC");
  EXPECT_EQ(main.SelectedRow(), 1);

  main.Clipboard().Append(Named('X'));
  main.Clipboard().Append(Named('Y'));
  main.OnKey(Key::CtrlV);
  EXPECT_EQ(Program(), "ABXYC");
  EXPECT_EQ(main.SelectedRow(), 3);
  main.OnSelectionChanged(0);
  main.OnKey(Key::CtrlX);  // clear and copy A
  main.OnSelectionChanged(4);
  main.OnCommand(kCmdPasteSelection);
  main.OnCommand(kCmdPasteSelection);
  EXPECT_EQ(Program(), "ABXYCAA");
}

// F2 and Enter modify the selected row (Enter does nothing without one); Insert adds
// after the selection as 添加 does.
TEST_F(MainWindowEdit, KeysModifyAndAdd) {
  SetProgram("ABC", -1);
  EditorGives('X');
  main.OnKey(Key::Enter);
  EXPECT_EQ(dialogs.editor_runs, 3);  // the three Adds of the set-up only
  EXPECT_TRUE(prompter.shown.empty());
  main.OnSelectionChanged(1);
  main.OnKey(Key::Enter);
  EXPECT_EQ(Program(), "AXC");
  EditorGives('Y');
  main.OnKey(Key::F2);
  EXPECT_EQ(Program(), "AYC");
  EXPECT_EQ(main.SelectedRow(), 1);
  EditorGives('D');
  main.OnKey(Key::Insert);
  EXPECT_EQ(Program(), "AYDC");
  EXPECT_EQ(main.SelectedRow(), 2);
}

TEST_F(MainWindowEdit, MoveUpDownAndDropMoveOneEntry) {
  struct Case {
    int selected;
    std::function<void(MainWindow&)> command;
    const char* after;
    int selected_after;
  } cases[] = {
      {1, [](MainWindow& m) { m.OnCommand(kCmdMoveUp); }, "BACD", 0},
      {0, [](MainWindow& m) { m.OnCommand(kCmdMoveUp); }, "ABCD", 0},  // already first
      {2, [](MainWindow& m) { m.OnCommand(kCmdMoveDown); }, "ABDC", 3},
      {3, [](MainWindow& m) { m.OnCommand(kCmdMoveDown); }, "ABCD", 3},  // already last
      {-1, [](MainWindow& m) { m.OnCommand(kCmdMoveDown); }, "ABCD", -1},
      {-1, [](MainWindow& m) { m.OnRowDropped(0, 3); }, "BCAD", 2},  // dropped before D
      {-1, [](MainWindow& m) { m.OnRowDropped(0, 4); }, "BCDA", 3},  // at the end
      {-1, [](MainWindow& m) { m.OnRowDropped(3, 1); }, "ADBC", 1},
      {2, [](MainWindow& m) { m.OnRowDropped(1, 2); }, "ABCD", 1},  // before the next row: stays
      {2, [](MainWindow& m) { m.OnRowDropped(7, 0); }, "ABCD", 2},  // no such row
  };
  for (const Case& c : cases) {
    SetProgram("ABCD", c.selected);
    c.command(main);
    EXPECT_EQ(Program(), c.after) << c.after;
    EXPECT_EQ(main.SelectedRow(), c.selected_after) << c.after;
    EXPECT_EQ(main.GetListing().rows, RenderListing(main.Document().Program(), 1, Edition::Full).rows);
  }
}

TEST(MainWindowSerialEdition, HasNoClipboardKeysButDeletes) {
  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  MainOptions o;
  o.edition = Edition::SerialOnly;
  o.startup_directory = dir.path().string();
  MainWindow main(o, loop, prompter, dialogs);
  main.StartUp();
  dialogs.editor = [](ConditionActionDialog& d) {
    d.m_entry = Named('A');
    return true;
  };
  main.OnCommand(kCmdAdd);
  main.OnSelectionChanged(0);
  main.OnKey(Key::CtrlC);
  main.OnCommand(kCmdAppendCopy);
  EXPECT_EQ(main.Clipboard().Count(), 0u);
  main.OnKey(Key::Delete);
  EXPECT_EQ(main.Document().Program().Count(), 0u);
}

}  // namespace
}  // namespace iom
