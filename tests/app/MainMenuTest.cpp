// SPDX-License-Identifier: GPL-3.0-or-later
// The menu of each edition, item by item with its command id, as the window shows it.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/CommandIds.h"

namespace iom {
namespace {

// Walks the menu depth first and appends one line per separator or command to out, in the order
// shown. The path grows with each submenu: 导出 inside 文件 becomes "文件/导出=32799".
void Flatten(const std::vector<MenuItem>& items, const std::string& path, std::vector<std::string>& out) {
  for (const MenuItem& item : items) {
    // The text is tested before the id, so an item without text counts as a separator whatever its
    // id.
    if (item.text.empty()) {
      out.push_back(path + "-");
    } else if (item.id == 0) {
      // A submenu gets no line of its own and shows only in the paths of its items; an empty one
      // would leave no trace in the result.
      Flatten(item.items, path + item.text + "/", out);
    } else {
      // The mark tells that an item can be checked, not that it is checked now, which is why all
      // three languages carry it.
      out.push_back(path + item.text + (item.checkable ? "[✓]" : "") + "=" + std::to_string(item.id));
    }
  }
}

std::vector<std::string> Flat(Edition edition) {
  std::vector<std::string> out;
  Flatten(MainMenu(edition), "", out);
  return out;
}

// Whole lists are compared, so a missing, extra or moved item fails the test. The ids are written
// as numbers rather than kCmd names, so that a renumbered constant is noticed too.
TEST(MainMenu, FullEdition) {
  EXPECT_EQ(Flat(Edition::Full),
            (std::vector<std::string>{
                "文件/新建=32789", "文件/打开=32771", "文件/最近打开=33010", "文件/保存=32772", "文件/另存=32773", "文件/恢复副本…=32855",
                "文件/导入/导入到文件末尾=32797", "文件/导入/导入到选择处=32798", "文件/导出=32799", "文件/打印…=32853",
                "文件/打印预览=32854", "文件/退出=32774",
                "编辑/撤销=33001", "编辑/重做=33002", "编辑/-",
                "编辑/删除=32776", "编辑/删除全部=32777", "编辑/复制/追加复制=32802", "编辑/复制/清空并复制=32801",
                "编辑/复制/清空缓冲区=32805", "编辑/粘贴/粘贴到文件末尾=32803", "编辑/粘贴/粘贴到选择处=32804",
                "编辑/-", "编辑/上移=33003", "编辑/下移=33004", "编辑/-", "编辑/查找=33005", "编辑/查找下一个=33006",
                "编辑/查找上一个=33007",
                "设置/串口设置=32782", "设置/编辑数据包=32784", "设置/写入数据包列表=32791",
                "设置/读取数据包列表=32792", "设置/通讯地址设置=32793",
                "设置/语言 / Language/跟随系统[✓]=32870", "设置/语言 / Language/中文[✓]=32871", "设置/语言 / Language/English[✓]=32872", "设置/语言 / Language/-", "工具/添加=32775",
                "工具/添加到选中项之前=32787", "工具/添加到选中项之后=32788", "通信/读取全部=32778",
                "通信/写入全部=32779", "通信/校准时间=32794", "通信/读取模块时间=32795", "通信/-",
                "通信/写入后校验[✓]=32850", "通信/与模块比较=32851", "通信/通信监视=32852", "帮助/内容=32783",
                "帮助/关于=32781"}));
}

// There is no 编辑 menu here: undo, delete, move and find sit under 工具 with the same ids as in the
// full edition, while copy, paste and the imports are absent.
TEST(MainMenu, SerialOnlyEdition) {
  EXPECT_EQ(Flat(Edition::SerialOnly),
            (std::vector<std::string>{
                "文件/新建=32789", "文件/打开=32771", "文件/最近打开=33010", "文件/保存=32772", "文件/另存=32773", "文件/恢复副本…=32855",
                "文件/导出=32799", "文件/打印…=32853", "文件/打印预览=32854", "文件/-", "文件/退出=32774", "设置/串口设置=32782", "设置/编辑数据包=32784",
                "设置/写入数据包列表=32791", "设置/读取数据包列表=32792", "设置/通讯地址设置=32793",
                "设置/语言 / Language/跟随系统[✓]=32870", "设置/语言 / Language/中文[✓]=32871", "设置/语言 / Language/English[✓]=32872", "设置/语言 / Language/-",
                "工具/撤销=33001", "工具/重做=33002", "工具/-", "工具/添加=32775",
                "工具/添加到选中项之前=32787", "工具/添加到选中项之后=32788", "工具/删除=32776",
                "工具/删除全部=32777", "工具/-", "工具/上移=33003", "工具/下移=33004", "工具/-", "工具/查找=33005",
                "工具/查找下一个=33006", "工具/查找上一个=33007", "通信/读取全部=32778", "通信/写入全部=32779",
                "通信/校准时间=32794", "通信/读取模块时间=32795", "通信/-", "通信/写入后校验[✓]=32850",
                "通信/与模块比较=32851", "通信/通信监视=32852", "帮助/内容=32783", "帮助/关于=32781"}));
}

// The keys shown beside the items: the file commands, undo and redo, move and find.
TEST(MainMenu, KeysOfTheItems) {
  // Both editions must give the same map.
  for (const Edition edition : {Edition::Full, Edition::SerialOnly}) {
    std::map<int, std::vector<std::string>> keys;
    // A std::function, because the lambda has to call itself by name; it captures by reference and
    // so fills the map declared above.
    std::function<void(const std::vector<MenuItem>&)> collect = [&](const std::vector<MenuItem>& items) {
      for (const MenuItem& item : items) {
        // Items without keys are skipped, so the map holds exactly the commands that have some,
        // and a key added to another item fails the comparison.
        if (!item.keys.empty()) keys[item.id] = item.keys;
        // Called for commands as well as submenus; an empty list of items ends the recursion.
        collect(item.items);
      }
    };
    collect(MainMenu(edition));
    // The order within one command counts too: redo must list Ctrl+Y before Ctrl+Shift+Z.
    EXPECT_EQ(keys, (std::map<int, std::vector<std::string>>{
                        {kCmdNew, {"Ctrl+N"}},
                        {kCmdOpen, {"Ctrl+O"}},
                        {kCmdSave, {"Ctrl+S"}},
                        {kCmdSaveAs, {"Ctrl+Shift+S"}},
                        {kCmdPrint, {"Ctrl+P"}},
                        {kCmdUndo, {"Ctrl+Z"}},
                        {kCmdRedo, {"Ctrl+Y", "Ctrl+Shift+Z"}},
                        {kCmdMoveUp, {"Alt+Up"}},
                        {kCmdMoveDown, {"Alt+Down"}},
                        {kCmdFind, {"Ctrl+F"}},
                        {kCmdFindNext, {"F3"}},
                        {kCmdFindPrevious, {"Shift+F3"}},
                    }));
  }
}

// The keys the window examines itself are shown beside their items too.
TEST(MainMenu, KeysTheWindowHandlesAreShown) {
  // These texts come from the hint of an item, not from its keys, and no command here appears in
  // the map of the test above.
  const std::map<int, std::string> common{{kCmdDelete, "Del"}, {kCmdAdd, "Ins"}};
  std::map<int, std::string> full = common;
  // The clipboard keys are expected in the full edition only.
  full.insert({{kCmdAppendCopy, "Ctrl+C"}, {kCmdClearAndCopy, "Ctrl+X"}, {kCmdPasteSelection, "Ctrl+V"}});
  // Each edition is paired with its own expected map, so a clipboard hint in the serial edition
  // fails as surely as a missing one in the full edition.
  for (const auto& [edition, want] : {std::pair{Edition::Full, full}, std::pair{Edition::SerialOnly, common}}) {
    std::map<int, std::string> hints;
    std::function<void(const std::vector<MenuItem>&)> collect = [&](const std::vector<MenuItem>& items) {
      for (const MenuItem& item : items) {
        // Stored by command id: should two items share an id, the later hint would replace the
        // earlier.
        if (!item.hint.empty()) hints[item.id] = item.hint;
        collect(item.items);
      }
    };
    collect(MainMenu(edition));
    EXPECT_EQ(hints, want);
  }
}

}  // namespace
}  // namespace iom
