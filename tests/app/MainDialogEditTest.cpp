// The main window's editing and clipboard commands, driven through the logic with a
// scripted editor: what the program holds and which row is selected afterwards.
#include <gtest/gtest.h>

#include "app/MainDialog.h"
#include "editor/ConditionActionDialog.h"
#include "platform/EventLoop.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

// Entry named by its remark, so that a program reads as a string like "ABC".
Instruction Named(char name) {
  // The bodies are identical in every entry, so the remark alone tells one from another.
  Instruction e;
  e.m_body[0] = 1;
  e.m_body[1] = 1;
  e.m_body[2] = 1;
  // One character per remark, so a letter's index in Program() is also its row number.
  e.m_remark = std::string(1, name);
  return e;
}

class MainDialogEdit : public ::testing::Test {
 protected:
  // Options() reads dir while main is being constructed, so dir and the three objects handed to
  // main must be declared before it.
  MainDialogEdit() : main(Options(), loop, prompter, dialogs) { main.StartUp(); }

  MainOptions Options() {
    MainOptions o;
    o.startup_directory = dir.path().string();
    return o;
  }

  std::string Program() const {
    std::string s;
    for (std::size_t i = 0; i < main.GetProgram().Count(); ++i) s += main.GetProgram().At(i).m_remark;
    return s;
  }

  // Builds the program through the window's own commands, one editor run per letter, and leaves
  // the editor giving the last letter. A test therefore sets its own editor after this call, not
  // before it.
  void SetProgram(const std::string& names, int selected) {
    main.OnNew();
    for (char c : names) {
      EditorGives(c);
      // Selecting the last row makes each add go to the end. The count is cast to int before 1 is
      // taken off, so an empty program gives -1, no selection, rather than a wrapped unsigned
      // value.
      main.OnSelectionChanged(static_cast<int>(main.GetProgram().Count()) - 1);
      main.OnAdd();
    }
    main.OnSelectionChanged(selected);
    // Boxes shown during the set-up are dropped, so a test counts only its own.
    prompter.ClearShown();
  }

  void EditorGives(char name) {
    // The name is captured by value because the editor runs later, after this function has
    // returned.
    dialogs.editor = [name](ConditionActionDialog& d) {
      d.m_entry = Named(name);
      return true;
    };
  }
  void EditorCancels() {
    dialogs.editor = [](ConditionActionDialog& d) {
      // The entry is filled in even though the editor is cancelled, so a command that ignored the
      // false result would show up as a Z in the program.
      d.m_entry = Named('Z');
      return false;
    };
  }

  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  MainDialog main;
};

TEST_F(MainDialogEdit, AddCommandsPlaceAndSelectTheNewEntry) {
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
    // The listing must be rebuilt with the program: one row per entry.
    EXPECT_EQ(main.GetListing().rows.size(), main.GetProgram().Count());
  }
}

// The first add appends D and selects row 0, so the second goes after A: "ABC", "ABCD", "AEBCD".
TEST_F(MainDialogEdit, SecondAddWithoutSelectionInsertsAfterTheFirstRow) {
  SetProgram("ABC", -1);
  EditorGives('D');
  main.OnAdd();
  EditorGives('E');
  main.OnAdd();
  EXPECT_EQ(Program(), "AEBCD");
}

TEST_F(MainDialogEdit, CancelledEditorsChangeNothing) {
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

TEST_F(MainDialogEdit, CommandsThatNeedASelectionSayWhenThereIsNone) {
  SetProgram("ABC", -1);
  // The set-up has already run the editor three times, so the count is compared with this value
  // and not with zero.
  const int before_runs = dialogs.editor_runs;
  for (int command : {kCmdAddBefore, kCmdAddAfter, kCmdDelete}) main.OnCommand(command);
  main.OnKey(Key::Delete);
  main.OnListDoubleClicked();  // modify without a selection: silently nothing
  // Four boxes: one for each of the three commands and one for the Delete key.
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>(4, "您没有选择信息！"));
  EXPECT_EQ(prompter.shown[0].caption, "注意：");
  EXPECT_EQ(dialogs.editor_runs, before_runs);
  EXPECT_EQ(Program(), "ABC");
}

TEST_F(MainDialogEdit, DeleteAsksAndSelectsTheEntryThatMovedUp) {
  SetProgram("ABC", 0);
  // Only one answer is scripted, for the first question; the deletes further down go ahead without
  // one.
  prompter.answers = {MsgAnswer::No};
  main.OnKey(Key::Delete);
  EXPECT_EQ(Program(), "ABC");
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "确认要删除本条信息吗？");
  EXPECT_EQ(prompter.shown[0].caption, "警告");

  main.OnCommand(kCmdDelete);
  EXPECT_EQ(Program(), "BC");
  // B has moved up into row 0, so the selection stays on that row number.
  EXPECT_EQ(main.SelectedRow(), 0);

  main.OnSelectionChanged(1);
  main.OnCommand(kCmdDelete);
  EXPECT_EQ(Program(), "B");
  EXPECT_EQ(main.SelectedRow(), -1);  // the last entry was removed
}

TEST_F(MainDialogEdit, DeleteAllAsksEvenWhenEmpty) {
  main.OnCommand(kCmdDeleteAll);
  ASSERT_EQ(prompter.shown.size(), 1u);
  EXPECT_EQ(prompter.shown[0].text, "确认要删除全部信息吗？");
  // SetProgram also clears the box checked above.
  SetProgram("AB", 1);
  prompter.answers = {MsgAnswer::No};
  main.OnCommand(kCmdDeleteAll);
  EXPECT_EQ(Program(), "AB");
  main.OnCommand(kCmdDeleteAll);
  EXPECT_EQ(Program(), "");
  EXPECT_EQ(main.GetListing().size_label, "程序大小：0 字节");
}

TEST_F(MainDialogEdit, ClipboardCopiesAndPastes) {
  SetProgram("ABC", 2);
  main.OnKey(Key::CtrlC);
  main.OnSelectionChanged(0);
  main.OnKey(Key::CtrlC);
  main.OnSelectionChanged(1);
  main.OnKey(Key::CtrlC);
  main.OnCommand(kCmdPasteEnd);
  // The buffer keeps the order of copying, C, A, B, and not the order of the rows.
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
  // X and Y went in after B as rows 2 and 3, and the last one pasted is selected.
  EXPECT_EQ(main.SelectedRow(), 3);
  main.OnSelectionChanged(0);
  // Had this appended instead, the pastes below would bring X and Y along with A.
  main.OnKey(Key::CtrlX);  // clear and copy A
  main.OnSelectionChanged(4);
  main.OnCommand(kCmdPasteSelection);
  // The second paste adds another A, so pasting does not empty the buffer.
  main.OnCommand(kCmdPasteSelection);
  EXPECT_EQ(Program(), "ABXYCAA");
}

// Builds its own window because the fixture's options leave the edition at its default.
TEST(MainDialogSerialEdition, HasNoClipboardKeysButDeletes) {
  test::TempDir dir;
  EventLoop loop;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  MainOptions o;
  o.edition = Edition::SerialOnly;
  o.startup_directory = dir.path().string();
  MainDialog main(o, loop, prompter, dialogs);
  main.StartUp();
  dialogs.editor = [](ConditionActionDialog& d) {
    d.m_entry = Named('A');
    return true;
  };
  main.OnAdd();
  // With a row selected, the empty buffer below cannot be put down to a missing selection.
  main.OnSelectionChanged(0);
  main.OnKey(Key::CtrlC);
  // The command is sent by its id as well, so leaving out the key alone would not be enough.
  main.OnCommand(kCmdAppendCopy);
  EXPECT_EQ(main.Clipboard().Count(), 0u);
  main.OnKey(Key::Delete);
  EXPECT_EQ(main.GetProgram().Count(), 0u);
}

}  // namespace
}  // namespace iom
