// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: the menu, eight buttons and two labels at fixed places, the
// program list, the find bar and the progress bar, which follow the window's size. It
// renders what MainWindow tells it and forwards the user's commands, keys, selection
// changes, double-clicks and drags; every decision is MainWindow's.
#include <QMainWindow>
#include <map>

#include "app/MainView.h"
#include "editions/Edition.h"

class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QPushButton;
class QSessionManager;
class QTimer;

namespace iom {
class MainWindow;
}

namespace iom::gui {

class FindBarView;
class ProgramListModel;
class ProgramListView;

class MainWindowView : public QMainWindow, public MainView {
  Q_OBJECT

 public:
  MainWindowView(MainWindow& logic, Edition edition, QWidget* parent = nullptr);
  ~MainWindowView() override;

  // The client area's size at start: 530 × 377 dialog units.
  static QSize InitialClientSize();

  // MainView.
  void ShowRowsReset() override;
  void ShowRowsInserted(int first, int count) override;
  void ShowRowsRemoved(int first, int count) override;
  void ShowRowsChanged(int first, int end) override;
  void ShowSizeLabel(const std::string& label) override;
  void ShowAddressLabel(const std::string& label) override;
  void ShowSelection(int row) override;
  void ShowTitle(const std::string& title) override;
  void ShowModified(bool modified) override;
  void ShowUndoState(bool can_undo, bool can_redo) override;
  void ShowFind(const FindState& find) override;
  void ShowRecentFiles(const std::vector<std::string>& items) override;
  void ShowProgressRange(int low, int high) override;
  void ShowProgressPos(int pos) override;
  void CloseWindow() override;
  void ShowStatus(const std::string& text) override;
  void ShowProgressLabel(const std::string& label) override;
  void ShowCommandChecked(int id, bool checked) override;
  bool ModalOpen() const override;

  // How often the logic's timer runs (status line, no-answer timeout).
  static constexpr int kTimerMs = 200;

  // The widgets, for tests and screenshots.
  QWidget* Client() const { return m_client; }
  QListView* ProgramList() const;
  ProgramListModel* ProgramRows() const { return m_rows; }
  FindBarView* FindBar() const { return m_find_bar; }
  QProgressBar* ProgressBar() const { return m_progress; }
  QPushButton* Button(int control_id) const;
  QLabel* SizeLabel() const { return m_size_label; }
  QLabel* AddressLabel() const { return m_address_label; }
  // The menu item of a command (nullptr for none).
  QAction* Action(int command) const;
  QMenu* RecentMenu() const { return m_recent_menu; }
  QLabel* StatusLabel() const { return m_status_label; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu(Edition edition);
  void BuildClient();
  void LayOut();
  void PlaceLabels();
  void ShowSystemMenu(const QPoint& at);
  bool ForwardKey(QKeyEvent* key);
  void OnUserSelectionChanged();
  void OnSessionEnding(QSessionManager& manager);

  MainWindow& m_logic;
  Edition m_edition;
  QWidget* m_client = nullptr;
  ProgramListView* m_list = nullptr;
  ProgramListModel* m_rows = nullptr;
  FindBarView* m_find_bar = nullptr;
  QProgressBar* m_progress = nullptr;
  QLabel* m_size_label = nullptr;
  int m_button_shift = 0;  // how far longer button captions moved the later buttons
  QLabel* m_address_label = nullptr;
  QMenu* m_recent_menu = nullptr;
  std::map<int, QPushButton*> m_buttons;
  std::map<int, QAction*> m_actions;
  std::size_t m_widest_columns = 0;  // what the rows were last laid out for
  QLabel* m_status_label = nullptr;
  QTimer* m_timer = nullptr;
  bool m_rendering = false;         // the list changes because the logic said so
  bool m_closing = false;           // the logic has shut down; the window may close
  bool m_in_close_event = false;
};

}  // namespace iom::gui
