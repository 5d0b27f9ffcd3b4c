// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command ids of the main window's menu and the layout of the menu for each edition.
// The view builds its menu from MainMenu() and sends the ids back to MainWindow.
#include <string>
#include <vector>

#include "editions/Edition.h"

namespace iom {

enum CommandId : int {
  kCmdNew = 32789,
  kCmdOpen = 32771,
  kCmdSave = 32772,
  kCmdSaveAs = 32773,
  kCmdImportEnd = 32797,
  kCmdImportSelection = 32798,
  kCmdExport = 32799,
  kCmdExit = 32774,
  kCmdDelete = 32776,
  kCmdDeleteAll = 32777,
  kCmdAppendCopy = 32802,
  kCmdClearAndCopy = 32801,
  kCmdClearBuffer = 32805,
  kCmdPasteEnd = 32803,
  kCmdPasteSelection = 32804,
  kCmdLinkSettings = 32782,
  kCmdEditPackets = 32784,
  kCmdWritePacketList = 32791,
  kCmdReadPacketList = 32792,
  kCmdSetAddress = 32793,
  kCmdAdd = 32775,
  kCmdAddBefore = 32787,
  kCmdAddAfter = 32788,
  kCmdReadAll = 32778,
  kCmdWriteAll = 32779,
  kCmdCalibrateClock = 32794,
  kCmdReadModuleClock = 32795,
  kCmdHelp = 32783,
  kCmdAbout = 32781,
  kCmdSystemAbout = 16,  // the About item of the system menu
  // Commands added beside the menu ids that stored project files and users rely on.
  kCmdUndo = 33001,
  kCmdRedo = 33002,
  kCmdMoveUp = 33003,
  kCmdMoveDown = 33004,
  kCmdFind = 33005,
  kCmdFindNext = 33006,
  kCmdFindPrevious = 33007,
  kCmdRecentMenu = 33010,   // the 最近打开 submenu; its items are kCmdRecentFile + index
  kCmdRecentFile = 33011,   // … kCmdRecentFile + 7
  // 通信: verify after write (checkable), compare with the module, the traffic monitor.
  kCmdVerifyAfterWrite = 32850,
  kCmdCompare = 32851,
  kCmdTrafficMonitor = 32852,
  // 文件: print and print preview.
  kCmdPrint = 32853,
  kCmdPrintPreview = 32854,
  // 文件: the recovery copies that earlier windows left.
  kCmdRecoveryCopies = 32855,
  // 设置 ▸ 语言 / Language: the texts' language from the next start (checkable).
  kCmdLanguageSystem = 32870,
  kCmdLanguageChinese = 32871,
  kCmdLanguageEnglish = 32872,
};

struct MenuItem {
  std::string text;              // "" for a separator
  int id = 0;                    // 0 for a submenu, a separator or a note (shown, never chosen);
                                 // kCmdRecentMenu for the recent files
  std::vector<MenuItem> items;   // the items of a submenu
  // Key sequences that choose the item, in the toolkit's portable text ("Ctrl+Shift+S");
  // the first is shown beside the item.
  std::vector<std::string> keys;
  bool checkable = false;        // shows a check mark (MainView::ShowCommandChecked)
  // A key the window itself examines for this command (MainWindow::OnKey), shown beside
  // the item only, so that one press never runs the command twice.
  std::string hint;
};

// The top-level menus, in order.
std::vector<MenuItem> MainMenu(Edition edition);

// The main window's buttons: id, caption, command.
struct ButtonSpec {
  int control_id;
  const char* text;
  int command;
  int x, y, width, height;  // fixed place in the client area
};
const std::vector<ButtonSpec>& MainButtons();

}  // namespace iom
