// The main window on real widgets: layout, menu wiring, keys, buttons, closing.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QWindow>
#include <filesystem>

#include "GuiTestSupport.h"
#include "MainWindowView.h"
#include "QtInvoker.h"
#include "app/MainDialog.h"
#include "link/LanLink.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using gui::MainWindowView;

const std::string kFourEntries = std::string(IOM_SAMPLES_DIR) + "/classic-writer-four-entries.qvl";

class MainWindowViewTest : public ::testing::Test {
 protected:
  void Open(Edition edition = Edition::Full) {
    MainOptions options;
    options.edition = edition;
    options.startup_directory = dir.path().string();
    logic = std::make_unique<MainDialog>(options, invoker, prompter, dialogs);
    view = std::make_unique<MainWindowView>(*logic, edition);
    logic->SetView(view.get());
    logic->StartUp();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  }

  void Click(int control_id) { QTest::mouseClick(view->Button(control_id), Qt::LeftButton); }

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

  QAction* MenuAction(const QString& menu_title, const QString& item_text) {
    for (QAction* top : view->menuBar()->actions()) {
      if (top->text() != menu_title || top->menu() == nullptr) continue;
      for (QAction* item : top->menu()->actions()) {
        if (item->text() == item_text) return item;
      }
    }
    return nullptr;
  }

  test::TempDir dir;
  gui::QtInvoker invoker;
  test::ScriptedPrompter prompter;
  test::ScriptedDialogs dialogs;
  std::unique_ptr<MainDialog> logic;
  std::unique_ptr<MainWindowView> view;
};

TEST_F(MainWindowViewTest, ButtonsAndLabelsStayPutWhileListAndBarFollowTheSize) {
  Open();
  QWidget* client = view->Client();
  EXPECT_EQ(client->size(), QSize(795, 613));
  EXPECT_EQ(view->SizeLabel()->text(), QString::fromUtf8("程序大小：0 字节"));
  EXPECT_EQ(view->AddressLabel()->text(), QString::fromUtf8("目标地址：1"));

  for (const QSize grown : {QSize(1000, 700), QSize(300, 120)}) {
    view->resize(grown + (view->size() - client->size()));
    ASSERT_TRUE(test::WaitUntil([&] { return client->size() == grown; }));
    const int w = grown.width();
    const int h = grown.height();
    EXPECT_EQ(view->ProgramList()->geometry(), QRect(0, 20, w, h - 40));
    EXPECT_EQ(view->ProgressBar()->geometry(), QRect(0, h - 20, w, 20));
    for (const ButtonSpec& b : MainButtons()) {
      EXPECT_EQ(view->Button(b.control_id)->geometry(), QRect(b.x, b.y, b.width, b.height)) << b.text;
    }
    EXPECT_EQ(view->SizeLabel()->geometry(), QRect(380, 0, 130, 20));
    EXPECT_EQ(view->AddressLabel()->geometry(), QRect(510, 0, 100, 20));
  }
}

TEST_F(MainWindowViewTest, MenuItemsCarryTheirCommandsInEachEdition) {
  Open(Edition::SerialOnly);
  QStringList titles;
  for (QAction* top : view->menuBar()->actions()) titles << top->text();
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
  const Instruction third = logic->GetProgram().At(2);
  list->setFocus();
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(logic->Clipboard().Count(), 1u);

  Key(Qt::Key_Delete);  // the scripted answer is Yes
  EXPECT_EQ(prompter.Texts(), std::vector<std::string>{"确认要删除本条信息吗？"});
  ASSERT_EQ(Rows(), 3);
  EXPECT_EQ(logic->GetProgram().At(1), third);
  EXPECT_EQ(list->currentIndex().row(), 1);
  EXPECT_EQ(logic->SelectedRow(), 1);
}

// A listening loopback socket: connections complete without being accepted.
class Listener {
 public:
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
  EXPECT_EQ(LanLink::RunningReceiveThreads(), 0);
}

}  // namespace
}  // namespace iom
