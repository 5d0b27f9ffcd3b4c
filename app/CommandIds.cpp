// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandIds.h"

#include "platform/Translate.h"

namespace iom {

namespace {

// Menus the two editions have in common.
MenuItem SettingsMenu() {
  // The braces fill MenuItem in the order text, id, items, keys, checkable, hint. The empty pair
  // before "true" therefore stands for no submenu and no keys. The last language entry has id 0
  // and no items, which makes it a note.
  return {Tr("设置"), 0,
          {{Tr("串口设置"), kCmdLinkSettings, {}},
           {Tr("编辑数据包"), kCmdEditPackets, {}},
           {Tr("写入数据包列表"), kCmdWritePacketList, {}},
           {Tr("读取数据包列表"), kCmdReadPacketList, {}},
           {Tr("通讯地址设置"), kCmdSetAddress, {}},
           // Each language's name in that language: found whichever language is shown.
           {"语言 / Language", 0,
            {{Tr("跟随系统"), kCmdLanguageSystem, {}, {}, true},
             {"中文", kCmdLanguageChinese, {}, {}, true},
             {"English", kCmdLanguageEnglish, {}, {}, true},
             {"", 0, {}},
             {Tr("下次启动时生效"), 0, {}}}}}};
}

MenuItem CommunicationMenu() {
  return {Tr("通信"), 0,
          {{Tr("读取全部"), kCmdReadAll, {}},
           {Tr("写入全部"), kCmdWriteAll, {}},
           {Tr("校准时间"), kCmdCalibrateClock, {}},
           {Tr("读取模块时间"), kCmdReadModuleClock, {}},
           {"", 0, {}},
           {Tr("写入后校验"), kCmdVerifyAfterWrite, {}, {}, true},
           {Tr("与模块比较"), kCmdCompare, {}},
           {Tr("通信监视"), kCmdTrafficMonitor, {}}}};
}

MenuItem HelpMenu() { return {Tr("帮助"), 0, {{Tr("内容"), kCmdHelp, {}}, {Tr("关于"), kCmdAbout, {}}}}; }

std::vector<MenuItem> AddItems() {
  // "Ins" is the sixth value, the hint, and not the fourth, the keys. Moving it into the keys
  // would give one press two ways to run the command.
  return {{Tr("添加"), kCmdAdd, {}, {}, false, "Ins"},
          {Tr("添加到选中项之前"), kCmdAddBefore, {}},
          {Tr("添加到选中项之后"), kCmdAddAfter, {}}};
}

// Built during static initialisation, which works whatever the language because it holds no
// translated text.
const MenuItem kSeparator{"", 0, {}};

// The first items of the menu that holds the editing commands.
std::vector<MenuItem> UndoItems() {
  // The closing separator belongs to this group, so a caller can join its own items straight
  // behind it.
  return {{Tr("撤销"), kCmdUndo, {}, {"Ctrl+Z"}}, {Tr("重做"), kCmdRedo, {}, {"Ctrl+Y", "Ctrl+Shift+Z"}}, kSeparator};
}

// The last items of the menu that holds the editing commands.
std::vector<MenuItem> MoveAndFindItems() {
  // Opens with a separator, so the items joined before it must not end with one.
  return {kSeparator,
          {Tr("上移"), kCmdMoveUp, {}, {"Alt+Up"}},
          {Tr("下移"), kCmdMoveDown, {}, {"Alt+Down"}},
          kSeparator,
          {Tr("查找"), kCmdFind, {}, {"Ctrl+F"}},
          {Tr("查找下一个"), kCmdFindNext, {}, {"F3"}},
          {Tr("查找上一个"), kCmdFindPrevious, {}, {"Shift+F3"}}};
}

std::vector<MenuItem> FileItems() {
  return {{Tr("新建"), kCmdNew, {}, {"Ctrl+N"}},
          {Tr("打开"), kCmdOpen, {}, {"Ctrl+O"}},
          {Tr("最近打开"), kCmdRecentMenu, {}},
          {Tr("保存"), kCmdSave, {}, {"Ctrl+S"}},
          {Tr("另存"), kCmdSaveAs, {}, {"Ctrl+Shift+S"}},
          {Tr("恢复副本…"), kCmdRecoveryCopies, {}}};
}

// The first list is taken by value and extended, so the caller's list stays unchanged. Being a
// separate object, it also stays distinct from the second list, which inserting a vector's own
// range into itself would require.
std::vector<MenuItem> Joined(std::vector<MenuItem> items, const std::vector<MenuItem>& more) {
  items.insert(items.end(), more.begin(), more.end());
  return items;
}

}  // namespace

std::vector<MenuItem> MainMenu(Edition edition) {
  // Both editions use these two items: the full one inside its 编辑 menu, the other inside 工具. A
  // change here reaches both.
  const MenuItem remove{Tr("删除"), kCmdDelete, {}, {}, false, "Del"};
  const MenuItem remove_all{Tr("删除全部"), kCmdDeleteAll, {}};
  if (edition == Edition::Full) {
    // Six top-level menus. Within 编辑 the inner join puts undo and redo before the delete, copy and
    // paste items, and the outer join adds moving and finding, so the separators of the two helper
    // groups frame the middle part.
    return {
        {Tr("文件"), 0,
         Joined(FileItems(),
                {{Tr("导入"), 0, {{Tr("导入到文件末尾"), kCmdImportEnd, {}}, {Tr("导入到选择处"), kCmdImportSelection, {}}}},
                 {Tr("导出"), kCmdExport, {}},
                 {Tr("打印…"), kCmdPrint, {}, {"Ctrl+P"}},
                 {Tr("打印预览"), kCmdPrintPreview, {}},
                 {Tr("退出"), kCmdExit, {}}})},
        {Tr("编辑"), 0,
         Joined(Joined(UndoItems(),
                       {remove,
                        remove_all,
                        {Tr("复制"), 0,
                         {{Tr("追加复制"), kCmdAppendCopy, {}, {}, false, "Ctrl+C"},
                          {Tr("清空并复制"), kCmdClearAndCopy, {}, {}, false, "Ctrl+X"},
                          {Tr("清空缓冲区"), kCmdClearBuffer, {}}}},
                        {Tr("粘贴"), 0,
                         {{Tr("粘贴到文件末尾"), kCmdPasteEnd, {}},
                          {Tr("粘贴到选择处"), kCmdPasteSelection, {}, {}, false, "Ctrl+V"}}}}),
                MoveAndFindItems())},
        SettingsMenu(),
        {Tr("工具"), 0, AddItems()},
        CommunicationMenu(),
        HelpMenu(),
    };
  }
  // The serial-only edition: no 编辑 menu (its editing commands are in 工具), no import;
  // 导出 stands with the file commands.
  std::vector<MenuItem> tools = Joined(UndoItems(), AddItems());
  // The list grows in display order: 3 undo items with their separator, 3 add items, these 2
  // delete items, then 7 for moving and finding, 15 in all.
  tools.push_back(remove);
  tools.push_back(remove_all);
  tools = Joined(tools, MoveAndFindItems());
  // Reached for an edition other than Full; five top-level menus, since the editing commands were
  // gathered in the tools list above.
  return {
      {Tr("文件"), 0,
       Joined(FileItems(), {{Tr("导出"), kCmdExport, {}},
                            {Tr("打印…"), kCmdPrint, {}, {"Ctrl+P"}},
                            {Tr("打印预览"), kCmdPrintPreview, {}},
                            kSeparator,
                            {Tr("退出"), kCmdExit, {}}})},
      SettingsMenu(),
      {Tr("工具"), 0, tools},
      CommunicationMenu(),
      HelpMenu(),
  };
}

const std::vector<ButtonSpec>& MainButtons() {
  // Built once on the first call, so the returned reference stays valid for later callers. The
  // captions are only marked for translation with N_, so whoever shows them has to pass them
  // through Tr. The x values make three groups with gaps of 20: the fourth button ends at 120 + 40
  // = 160 and the next starts at 180; the sixth ends at 260 and the next starts at 280.
  static const std::vector<ButtonSpec> buttons = {
      {1020, N_("打开"), kCmdOpen, 0, 0, 40, 20},       {1002, N_("保存"), kCmdSave, 40, 0, 40, 20},
      {1005, N_("另存"), kCmdSaveAs, 80, 0, 40, 20},    {1021, N_("设置"), kCmdLinkSettings, 120, 0, 40, 20},
      {1003, N_("添加"), kCmdAdd, 180, 0, 40, 20},      {1004, N_("删除"), kCmdDelete, 220, 0, 40, 20},
      {1007, N_("读取"), kCmdReadAll, 280, 0, 40, 20},  {1008, N_("写入"), kCmdWriteAll, 320, 0, 40, 20},
  };
  return buttons;
}

}  // namespace iom
