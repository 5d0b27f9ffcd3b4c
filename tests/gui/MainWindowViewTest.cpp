// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on real widgets: layout, menu wiring, keys, buttons, closing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <filesystem>

#include "FindBarView.h"
#include "GuiTestSupport.h"
#include "MainWindowView.h"
#include "ProgramListModel.h"
#include "ProgramListView.h"
#include "QtInvoker.h"
#include "app/MainWindow.h"
#include "app/PacketListDialog.h"
#include "editor/ConditionActionDialog.h"
#include "support/MainWindowFixture.h"
#include "link/LanLink.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using gui::MainWindowView;

// Drives the real main window with synthetic mouse and key events and compares what the widgets
// show with what the logic holds. The fixture joins a real logic object and view to scripted
// message boxes and dialogs, so a test first queues the answers it wants and then acts. Input
// travels from widget to view to logic, and the result is read back from the list's model, the
// labels, the document or the prompter's record. Open() has to run before the other helpers,
// because they use the view it creates.
const std::string kFourEntries = std::string(IOM_SAMPLES_DIR) + "/windows-profile-four-entries.qvl";

class MainWindowViewTest : public ::testing::Test {
 protected:
  // The view is built on the logic, and the logic is then given the view, before StartUp runs and
  // the window is shown. The wait for activation matters because key events reach a focus widget
  // reliably only in an active window. A failed assertion here leaves this helper, not the test
  // that called it.
  void Open(Edition edition = Edition::Full) {
    MainOptions options;
    options.edition = edition;
    options.startup_directory = dir.path().string();
    logic = std::make_unique<MainWindow>(options, invoker, prompter, dialogs);
    view = std::make_unique<MainWindowView>(*logic, edition);
    logic->SetView(view.get());
    logic->StartUp();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 20000));
  }

  void Click(int control_id) { QTest::mouseClick(view->Button(control_id), Qt::LeftButton); }

  // visualRect answers in the viewport's coordinates, which is why the row clicks are sent to the
  // viewport and not to the list itself. A row that does not exist gives an empty rectangle, so
  // the row must be in range.
  QPoint RowCenter(int row) {
    QListView* list = view->ProgramList();
    return list->visualRect(list->model()->index(row, 0)).center();
  }

  void ClickRow(int row) { QTest::mouseClick(view->ProgramList()->viewport(), Qt::LeftButton, {}, RowCenter(row)); }

  int Rows() const { return view->ProgramList()->model()->rowCount(); }

  // A key as the platform delivers it: to the window, which hands it to its focus widget.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(view->windowHandle(), key, modifiers);
  }

  // Looks one level deep for an exact caption under an exact menu title, and gives null if there
  // is none. An item whose text carries a tab and a key name is not found by its bare caption;
  // Action() with the command finds those.
  QAction* MenuAction(const QString& menu_title, const QString& item_text) {
    for (QAction* top : view->menuBar()->actions()) {
      if (top->text() != menu_title || top->menu() == nullptr) continue;
      for (QAction* item : top->menu()->actions()) {
        if (item->text() == item_text) return item;
      }
    }
    return nullptr;
  }

  // The rows the list shows, each as the model gives it to the list.
  std::vector<std::string> ShownRows() {
    std::vector<std::string> rows;
    QAbstractItemModel* model = view->ProgramList()->model();
    for (int i = 0; i < model->rowCount(); ++i) rows.push_back(model->index(i, 0).data().toString().toStdString());
    return rows;
  }

  // The letter is captured by value because the editor runs after this method has returned. The
  // result true accepts the entry, as OK would; without such a script the editor cancels.
  void EditorGives(char name) {
    dialogs.editor = [name](ConditionActionDialog& d) {
      d.m_entry = test::Named(name);
      return true;
    };
  }

  // Members are destroyed from the last to the first: the view goes before the logic it was built
  // on, and the logic before the invoker, prompter and dialogs it was given. Reordering them would
  // break that.
  test::TempDir dir;
  gui::QtInvoker invoker;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> logic;
  std::unique_ptr<MainWindowView> view;
};

TEST_F(MainWindowViewTest, ButtonsAndLabelsStayPutWhileListAndBarFollowTheSize) {
  Open();
  QWidget* client = view->Client();
  EXPECT_EQ(client->size(), QSize(795, 613));
  EXPECT_EQ(view->SizeLabel()->text(), QString::fromUtf8("程序大小：0 字节"));
  EXPECT_EQ(view->AddressLabel()->text(), QString::fromUtf8("目标地址：1"));

  for (const QSize grown : {QSize(1000, 700), QSize(300, 120)}) {
    // resize() sets the whole window, while the expected sizes are those of the client area.
    // Adding the difference between the two makes up for the menu bar: if that took 25 pixels, a
    // client of 1000 by 700 would need a window of 1000 by 725.
    view->resize(grown + (view->size() - client->size()));
    ASSERT_TRUE(test::WaitUntil([&] { return client->size() == grown; }));
    const int w = grown.width();
    const int h = grown.height();
    // The list gives up 20 pixels above and 20 below. At height 700 it is 660 high and the bar
    // starts at 680; at height 120 it is 80 high and the bar starts at 100. The width of 300 also
    // shows that the labels stay at 380 and 510 even when the window no longer reaches them.
    EXPECT_EQ(view->ProgramList()->geometry(), QRect(0, 20, w, h - 40));
    EXPECT_EQ(view->ProgressBar()->geometry(), QRect(0, h - 20, w, 20));
    for (const ButtonSpec& b : MainButtons()) {
      EXPECT_EQ(view->Button(b.control_id)->geometry(), QRect(b.x, b.y, b.width, b.height)) << b.text;
    }
    EXPECT_EQ(view->SizeLabel()->geometry(), QRect(380, 0, 130, 20));
    EXPECT_EQ(view->AddressLabel()->geometry(), QRect(510, 0, 100, 20));
  }

  // A large program's size needs more room: the address label moves along.
  view->ShowSizeLabel("程序大小：500000 字节");
  view->ShowAddressLabel("目标地址：255");
  for (QLabel* label : {view->SizeLabel(), view->AddressLabel()})
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << label->text().toStdString();
  EXPECT_FALSE(view->SizeLabel()->geometry().intersects(view->AddressLabel()->geometry()));
  EXPECT_EQ(view->SizeLabel()->x(), 380);
}

// The keys the window handles itself are shown beside their items, not taken twice.
TEST_F(MainWindowViewTest, MenuShowsTheKeysTheWindowHandles) {
  Open();
  for (const auto& [command, key] : {std::pair{kCmdAppendCopy, "Ctrl+C"}, std::pair{kCmdClearAndCopy, "Ctrl+X"},
                                     std::pair{kCmdPasteSelection, "Ctrl+V"}, std::pair{kCmdDelete, "Del"},
                                     std::pair{kCmdAdd, "Ins"}}) {
    QAction* action = view->Action(command);
    ASSERT_NE(action, nullptr) << key;
    // Qt draws the part of an item's text after a tab in the shortcut column, so the key is
    // visible without the action owning a shortcut. The native form is compared because key names
    // differ by platform and locale.
    EXPECT_TRUE(action->text().endsWith(QStringLiteral("\t") + QKeySequence(QString::fromLatin1(key)).toString(
                                                                    QKeySequence::NativeText)))
        << action->text().toStdString();
    EXPECT_TRUE(action->shortcut().isEmpty()) << key;
  }
}

TEST_F(MainWindowViewTest, MenuItemsCarryTheirCommandsInEachEdition) {
  Open(Edition::SerialOnly);
  QStringList titles;
  for (QAction* top : view->menuBar()->actions()) titles << top->text();
  // The serial-only window has five menus and no 编辑 among them; the full edition does have that
  // one, and another test uses it.
  EXPECT_EQ(titles, QStringList({"文件", "设置", "工具", "通信", "帮助"}));

  QAction* delete_all = MenuAction("工具", "删除全部");
  ASSERT_NE(delete_all, nullptr);
  delete_all->trigger();
  ASSERT_EQ(prompter.Texts(), std::vector<std::string>{"确认要删除全部信息吗？"});

  MenuAction("帮助", "关于")->trigger();
  EXPECT_EQ(dialogs.about_runs, 1);
}

TEST_F(MainWindowViewTest, OpenButtonLoadsTheFileAndTheListForwardsClicksAndKeys) {
  Open();
  // "[*]" in a title is the toolkit's placeholder; a path holding it is shown as it is.
  const std::string path = dir.File("a[*]b.qvl");
  std::filesystem::copy_file(kFourEntries, path);
  prompter.open_paths = {path};
  Click(1020);
  QListView* list = view->ProgramList();
  ASSERT_EQ(Rows(), 4);
  EXPECT_TRUE(view->windowHandle()->title().endsWith(QString::fromStdString(path))) << view->windowHandle()->title().toStdString();

  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCenter(2));
  EXPECT_EQ(dialogs.editor_runs, 1);  // modify; the scripted editor cancels
  EXPECT_EQ(list->currentIndex().row(), 2);

  ClickRow(1);
  ASSERT_EQ(logic->SelectedRow(), 1);
  // Kept before the deletion so the shift can be checked: with row 1 gone, the entry from index 2
  // must sit at index 1, and the selection stays on row 1, which now shows it.
  const Instruction third = logic->Document().Program().At(2);
  list->setFocus();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(logic->Clipboard().Count(), 1u);

  Key(Qt::Key_Delete);  // the scripted answer is Yes
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"确认要删除本条信息吗？"});
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(logic->Document().Program().At(1), third);
  EXPECT_EQ(list->currentIndex().row(), 1);
  EXPECT_EQ(logic->SelectedRow(), 1);
}

// Whatever changed the program, the list shows the listing built from scratch, and the
// row the logic selected.
TEST_F(MainWindowViewTest, TheListStaysTheListingAfterEveryKindOfChange) {
  Open();
  prompter.open_paths = {kFourEntries};
  Click(1020);
  logic->Clipboard().Append(test::Named('X'));
  logic->Clipboard().Append(test::Named('Y'));
  // Each change works on the program the one before it left, so their order matters. The count
  // goes from 4 to 5 with the insert, back to 4 with the delete, to 6 and 8 with the two pastes of
  // X and Y. Undoing the import returns to 8, redo restores it, two undos reach 6, and one redo
  // gives 8 again. The read and the delete-all are each undone, so 8 remain at the end.
  const std::function<void()> changes[] = {
      [&] { ClickRow(1), EditorGives('A'), Key(Qt::Key_Insert); },
      [&] { ClickRow(0), EditorGives('B'), Key(Qt::Key_F2); },
      [&] { ClickRow(2), Key(Qt::Key_Delete); },
      [&] { ClickRow(2), Key(Qt::Key_Up, Qt::AltModifier); },
      [&] { ClickRow(0), Key(Qt::Key_Down, Qt::AltModifier); },
      [&] { ClickRow(1), Key(Qt::Key_V, Qt::ControlModifier); },
      [&] { logic->OnCommand(kCmdPasteEnd); },
      [&] { prompter.open_paths = {kFourEntries}, ClickRow(3), logic->OnCommand(kCmdImportSelection); },
      [&] { Key(Qt::Key_Z, Qt::ControlModifier); },
      [&] { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); },
      [&] { Key(Qt::Key_Z, Qt::ControlModifier), Key(Qt::Key_Z, Qt::ControlModifier); },
      [&] { Key(Qt::Key_Y, Qt::ControlModifier); },
      [&] {
        // A read reaches the program in three stages: started, one call per entry, finished. The
        // next change undoes the whole of it with a single Ctrl+Z, so these calls must count as
        // one step in the undo history.
        logic->Host().ProgramReadStarted();
        logic->Host().ProgramEntryRead(test::Named('R'));
        logic->Host().ProgramReadFinished();
      },
      [&] { Key(Qt::Key_Z, Qt::ControlModifier); },
      [&] { logic->OnCommand(kCmdDeleteAll); },
      [&] { Key(Qt::Key_Z, Qt::ControlModifier); },
  };
  int step = 0;
  for (const auto& change : changes) {
    change();
    ++step;
    // This stops at the first mismatch, since later changes build on this one and would only
    // repeat the failure. The step number in the message counts from 1.
    ASSERT_EQ(ShownRows(), RenderListing(logic->Document().Program(), 1, Edition::Full).rows) << "change " << step;
    EXPECT_EQ(view->SizeLabel()->text().toStdString(), logic->GetListing().size_label) << "change " << step;
    const QModelIndexList selected = view->ProgramList()->selectionModel()->selectedRows();
    // No selected row in the list is turned into -1 so that it can be compared with the logic's
    // row number.
    EXPECT_EQ(selected.isEmpty() ? -1 : selected.front().row(), logic->SelectedRow()) << "change " << step;
  }
  EXPECT_EQ(logic->Document().Program().Count(), 8u);
}

// The file commands' keys are shown in the menu and work; the title carries the
// modified mark; 撤销 is greyed while there is nothing to undo.
TEST_F(MainWindowViewTest, KeysTitleMarkAndUndoState) {
  Open();
  // These keys are real action shortcuts, unlike the copy, paste and delete keys, which the window
  // handles itself and which appear only as text.
  EXPECT_EQ(MenuAction("文件", "保存")->shortcut().toString(), "Ctrl+S");
  EXPECT_EQ(MenuAction("编辑", "重做")->shortcuts(),
            QList<QKeySequence>({QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
  EXPECT_FALSE(view->Action(kCmdUndo)->isEnabled());
  EXPECT_FALSE(view->RecentMenu()->isEnabled());

  EditorGives('A');
  Click(1003);
  EXPECT_TRUE(view->isWindowModified());
  // The asterisk in the title is Qt's own modified mark, which it shows while the window's
  // modified flag is set. Checking both the flag and the title proves that the title has a place
  // for the mark.
  EXPECT_TRUE(view->windowHandle()->title().endsWith("*")) << view->windowHandle()->title().toStdString();
  EXPECT_TRUE(view->Action(kCmdUndo)->isEnabled());

  // The chosen name has no extension, and saving adds it: "keys" becomes "keys.qvl", which is also
  // the path the recent-files menu then lists behind its number.
  prompter.save_paths = {dir.File("keys")};
  Key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(std::filesystem::exists(dir.File("keys.qvl")));
  EXPECT_FALSE(view->isWindowModified());
  ASSERT_EQ(view->RecentMenu()->actions().size(), 1);
  EXPECT_EQ(view->RecentMenu()->actions()[0]->text().toStdString(), "1  " + dir.File("keys.qvl"));

  Key(Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Rows(), 0);
  prompter.open_paths = {dir.File("keys.qvl")};
  Key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Rows(), 1);
}

TEST_F(MainWindowViewTest, FindBarOpensSearchesAndClosesOnEscape) {
  Open();
  prompter.open_paths = {kFourEntries};
  Click(1020);
  const QRect list_at = view->ProgramList()->geometry();
  Key(Qt::Key_F, Qt::ControlModifier);
  gui::FindBarView* bar = view->FindBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_TRUE(bar->Field()->hasFocus());
  EXPECT_EQ(view->ProgramList()->height(), list_at.height() - gui::FindBarView::kHeight);

  // The text matches the entries at rows 1 and 3. Return selects 1, F3 goes on to 3, and Shift+F3
  // goes back to 1.
  QTest::keyClicks(bar->Field(), "2");  // 第2路输入 in the second entry
  Key(Qt::Key_Return);
  EXPECT_EQ(logic->SelectedRow(), 1);
  Key(Qt::Key_F3);
  EXPECT_EQ(logic->SelectedRow(), 3);
  Key(Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(logic->SelectedRow(), 1);
  // One more digit makes a text that no entry contains, so the status must report that nothing was
  // found.
  QTest::keyClick(bar->Field(), Qt::Key_9);
  Key(Qt::Key_Return);
  EXPECT_EQ(bar->Status()->text(), QString::fromUtf8("未找到"));
  Key(Qt::Key_Delete);  // typed into the field: no entry goes
  EXPECT_EQ(Rows(), 4);
  EXPECT_TRUE(prompter.shown.empty());

  // With the find bar open, Escape closes the bar and leaves the window up; the list then gets
  // back the height the bar had taken. Without the bar, Escape closes the window, as the last test
  // shows.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->ProgramList()->geometry(), list_at);
}

// A dragged row carries its number; a drop in the upper half of a row places it before
// that row, in the lower half after it, below the rows at the end. (The drag itself,
// with a real mouse, is tried under a real X server: tests/x11.)
TEST_F(MainWindowViewTest, WhereADraggedRowGoes) {
  Open();
  prompter.open_paths = {kFourEntries};
  Click(1020);
  auto* list = static_cast<gui::ProgramListView*>(view->ProgramList());
  // mimeData() returns a new object that belongs to the caller, hence the unique_ptr.
  std::unique_ptr<QMimeData> dragged(list->model()->mimeData({list->model()->index(2, 0)}));
  EXPECT_EQ(gui::ProgramListModel::DraggedRow(dragged.get()), 2);
  EXPECT_EQ(gui::ProgramListModel::DraggedRow(nullptr), -1);
  const QRect row1 = list->visualRect(list->model()->index(1, 0));
  // Three pixels above the centre of row 1 means position 1, before it; three below means position
  // 2, after it. A point near the bottom of the viewport lies below the four rows and gives 4, the
  // end.
  EXPECT_EQ(list->DropTarget(row1.center() - QPoint(0, 3)), 1);
  EXPECT_EQ(list->DropTarget(row1.center() + QPoint(0, 3)), 2);
  EXPECT_EQ(list->DropTarget(QPoint(5, list->viewport()->height() - 2)), 4);

  const Instruction third = logic->Document().Program().At(2);
  // Calls the drop handler directly with the dragged row and its target, so no mouse drag is
  // needed: the entry from row 2 must end up at index 0.
  list->on_row_dropped(2, 0);
  EXPECT_EQ(logic->Document().Program().At(0), third);
  EXPECT_EQ(ShownRows(), RenderListing(logic->Document().Program(), 1, Edition::Full).rows);
}

// The close box asks about unsaved work; 取消 keeps the window.
TEST_F(MainWindowViewTest, CloseBoxAsksWhenModified) {
  Open();
  EditorGives('A');
  Click(1003);
  // The answer has to be queued before close(), because the question is asked during that call.
  // Cancel leaves the window visible and Discard lets the second close shut the logic down.
  prompter.answers = {MsgAnswer::Cancel};
  view->close();
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"当前工程已修改，是否保存？"});
  prompter.answers = {MsgAnswer::Discard};
  view->close();
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(logic->IsShutDown());
}

// A listening loopback socket: connections complete without being accepted.
class Listener {
 public:
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which lets the system pick a free one; getsockname
    // then tells which. If any of the three calls fails, the port stays -1, which the test checks
    // before connecting.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), n) == 0 && ::listen(m_fd, 4) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
      m_port = ntohs(a.sin_port);
    }
  }
  ~Listener() { ::close(m_fd); }
  int Port() const { return m_port; }

 private:
  int m_fd = -1;
  int m_port = -1;
};

TEST_F(MainWindowViewTest, EnterPressesOnlyAFocusedButtonAndEscapeClosesAfterStoppingWorkers) {
  Open();
  QListView* list = view->ProgramList();
  list->setFocus();
  Key(Qt::Key_Return);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(prompter.shown.empty());

  prompter.save_paths = {dir.File("entered")};
  QPushButton* save_as = view->Button(1005);
  save_as->setFocus();
  Key(Qt::Key_Return);
  EXPECT_TRUE(std::filesystem::exists(dir.File("entered.qvl")));

  Listener listener;
  ASSERT_GT(listener.Port(), 0);
  ASSERT_TRUE(logic->Session().ConnectLan(*logic->Lan(), "127.0.0.1", listener.Port()));
  ASSERT_EQ(LanLink::RunningReceiveThreads(), 1);
  list->setFocus();
  Key(Qt::Key_Escape);
  EXPECT_FALSE(view->isVisible());
  // Read straight after the key without waiting, so closing has to end the receive thread before
  // it returns.
  EXPECT_EQ(LanLink::RunningReceiveThreads(), 0);
}

}  // namespace
}  // namespace iom
