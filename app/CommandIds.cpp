// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandIds.h"

namespace iom {

namespace {

// Menus the two editions have in common.
MenuItem SettingsMenu() {
  return {"设置", 0,
          {{"串口设置", kCmdLinkSettings, {}},
           {"编辑数据包", kCmdEditPackets, {}},
           {"写入数据包列表", kCmdWritePacketList, {}},
           {"读取数据包列表", kCmdReadPacketList, {}},
           {"通讯地址设置", kCmdSetAddress, {}}}};
}

MenuItem CommunicationMenu() {
  return {"通信", 0,
          {{"读取全部", kCmdReadAll, {}},
           {"写入全部", kCmdWriteAll, {}},
           {"校准时间", kCmdCalibrateClock, {}},
           {"读取模块时间", kCmdReadModuleClock, {}},
           {"", 0, {}},
           {"写入后校验", kCmdVerifyAfterWrite, {}, {}, true},
           {"与模块比较", kCmdCompare, {}},
           {"通信监视", kCmdTrafficMonitor, {}}}};
}

MenuItem HelpMenu() { return {"帮助", 0, {{"内容", kCmdHelp, {}}, {"关于", kCmdAbout, {}}}}; }

std::vector<MenuItem> AddItems() {
  return {{"添加", kCmdAdd, {}, {}, false, "Ins"},
          {"添加到选中项之前", kCmdAddBefore, {}},
          {"添加到选中项之后", kCmdAddAfter, {}}};
}

const MenuItem kSeparator{"", 0, {}};

// The first items of the menu that holds the editing commands.
std::vector<MenuItem> UndoItems() {
  return {{"撤销", kCmdUndo, {}, {"Ctrl+Z"}}, {"重做", kCmdRedo, {}, {"Ctrl+Y", "Ctrl+Shift+Z"}}, kSeparator};
}

// The last items of the menu that holds the editing commands.
std::vector<MenuItem> MoveAndFindItems() {
  return {kSeparator,
          {"上移", kCmdMoveUp, {}, {"Alt+Up"}},
          {"下移", kCmdMoveDown, {}, {"Alt+Down"}},
          kSeparator,
          {"查找", kCmdFind, {}, {"Ctrl+F"}},
          {"查找下一个", kCmdFindNext, {}, {"F3"}},
          {"查找上一个", kCmdFindPrevious, {}, {"Shift+F3"}}};
}

std::vector<MenuItem> FileItems() {
  return {{"新建", kCmdNew, {}, {"Ctrl+N"}},
          {"打开", kCmdOpen, {}, {"Ctrl+O"}},
          {"最近打开", kCmdRecentMenu, {}},
          {"保存", kCmdSave, {}, {"Ctrl+S"}},
          {"另存", kCmdSaveAs, {}, {"Ctrl+Shift+S"}}};
}

std::vector<MenuItem> Joined(std::vector<MenuItem> items, const std::vector<MenuItem>& more) {
  items.insert(items.end(), more.begin(), more.end());
  return items;
}

}  // namespace

std::vector<MenuItem> MainMenu(Edition edition) {
  const MenuItem remove{"删除", kCmdDelete, {}, {}, false, "Del"};
  const MenuItem remove_all{"删除全部", kCmdDeleteAll, {}};
  if (edition == Edition::Full) {
    return {
        {"文件", 0,
         Joined(FileItems(),
                {{"导入", 0, {{"导入到文件末尾", kCmdImportEnd, {}}, {"导入到选择处", kCmdImportSelection, {}}}},
                 {"导出", kCmdExport, {}},
                 {"打印…", kCmdPrint, {}, {"Ctrl+P"}},
                 {"打印预览", kCmdPrintPreview, {}},
                 {"退出", kCmdExit, {}}})},
        {"编辑", 0,
         Joined(Joined(UndoItems(),
                       {remove,
                        remove_all,
                        {"复制", 0,
                         {{"追加复制", kCmdAppendCopy, {}, {}, false, "Ctrl+C"},
                          {"清空并复制", kCmdClearAndCopy, {}, {}, false, "Ctrl+X"},
                          {"清空缓冲区", kCmdClearBuffer, {}}}},
                        {"粘贴", 0,
                         {{"粘贴到文件末尾", kCmdPasteEnd, {}},
                          {"粘贴到选择处", kCmdPasteSelection, {}, {}, false, "Ctrl+V"}}}}),
                MoveAndFindItems())},
        SettingsMenu(),
        {"工具", 0, AddItems()},
        CommunicationMenu(),
        HelpMenu(),
    };
  }
  // The serial-only edition: no 编辑 menu (its editing commands are in 工具), no import;
  // 导出 stands with the file commands.
  std::vector<MenuItem> tools = Joined(UndoItems(), AddItems());
  tools.push_back(remove);
  tools.push_back(remove_all);
  tools = Joined(tools, MoveAndFindItems());
  return {
      {"文件", 0,
       Joined(FileItems(), {{"导出", kCmdExport, {}},
                            {"打印…", kCmdPrint, {}, {"Ctrl+P"}},
                            {"打印预览", kCmdPrintPreview, {}},
                            kSeparator,
                            {"退出", kCmdExit, {}}})},
      SettingsMenu(),
      {"工具", 0, tools},
      CommunicationMenu(),
      HelpMenu(),
  };
}

const std::vector<ButtonSpec>& MainButtons() {
  static const std::vector<ButtonSpec> buttons = {
      {1020, "打开", kCmdOpen, 0, 0, 40, 20},       {1002, "保存", kCmdSave, 40, 0, 40, 20},
      {1005, "另存", kCmdSaveAs, 80, 0, 40, 20},    {1021, "设置", kCmdLinkSettings, 120, 0, 40, 20},
      {1003, "添加", kCmdAdd, 180, 0, 40, 20},      {1004, "删除", kCmdDelete, 220, 0, 40, 20},
      {1007, "读取", kCmdReadAll, 280, 0, 40, 20},  {1008, "写入", kCmdWriteAll, 320, 0, 40, 20},
  };
  return buttons;
}

}  // namespace iom
