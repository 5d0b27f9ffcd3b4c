// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Catalogue.h"
#include "platform/Gbk.h"

namespace iom {
namespace {

using Names = std::vector<std::string>;

// before + number + after for the codes from..to, the number being code + shift.
Names Numbered(const std::string& before, const std::string& after, int from, int to, int shift = 0) {
  Names names;
  for (int code = from; code <= to; ++code) names.push_back(before + std::to_string(code + shift) + after);
  return names;
}

Names Joined(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// What the editor builds from the catalogue for one kind: its name and image length
// (byte-run kinds with n = 5) and the two option lists, whole.
struct KindRow {
  int kind;
  std::string name;
  int length;
  Names p1;
  Names p2;
};

const Names kSwitchStates = {"断开", "闭合", "断开到闭合", "闭合到断开", "状态翻转"};
const Names kComparisons = {"大于", "小于", "等于", "大于等于", "小于等于", "不等于"};
const Names kTimerComparisons = Joined(kComparisons, {"运行中", "单位时间加1", "单位时间减1"});
const Names kTimePoints = {"进入时刻", "退出时刻", "大于", "小于", "等于", "大于等于", "小于等于", "不等于"};
const Names kBaudRates = {"波特率：600",   "波特率：1200",  "波特率：2400",  "波特率：4800",  "波特率：9600",
                          "波特率：19200", "波特率：38400", "波特率：57600", "波特率：115200"};
const Names kWeekdays = Joined(Numbered("星期 ", "", 1, 7),
                               {"周一到周日", "周一到周六", "周一到周五", "周 一三五", "周 二四六", "周 六日"});
const Names kWirelessBands = {"无线315M", "无线433M"};
const Names kWirelessHint = {"参数3:无线参数 参数4:无线数据"};
const Names kInfraredHint = {"参数3:红外参数 参数4:红外数据"};

std::vector<KindRow> ConditionKinds() {
  return {
      {1, "外部输入", 5, Numbered("第", "路输入", 1, 32), kSwitchStates},
      {2, "输出状态变化", 5, Numbered("输出", "", 1, 32), kSwitchStates},
      {3, "定时器", 9, Numbered("定时器", "", 1, 32), kTimerComparisons},
      {4, "中间继电器", 5, Numbered("中间继电器", "", 1, 32), kSwitchStates},
      {5, "内部变量", 9, Numbered("内部变量", "", 1, 32), kComparisons},
      {6, "设备上电", 3, {}, {}},
      {7, "接收口1接收到数据包", 5, Numbered("数据包", "", 1, 32), kBaudRates},
      {8, "接收口2接收到数据包", 5, Numbered("数据包", "", 1, 32), kBaudRates},
      {9, "无线遥控器", 13, kWirelessBands, kWirelessHint},
      {10, "红外遥控器", 13, kInfraredHint, kInfraredHint},
      {11, "时间设定", 9, kTimePoints, {"参数3为时分秒格式 XX时XX分XX秒"}},
      {12, "日期 年设定", 5, kTimePoints, Numbered("", "年", 1, 99, 2000)},
      {13, "日期 月设定", 5, kTimePoints, Numbered("", "月", 1, 12)},
      {14, "日期 日设定", 5, kTimePoints, Numbered("", "日", 1, 31)},
      {15, "星期设定", 5, kTimePoints, kWeekdays},
      {16, "接收到固定字符串", 11, Numbered("数据口", "", 1, 32), kBaudRates},
      {17, "接收到临时数据", 11, Numbered("数据口", "", 1, 32), kBaudRates},
      {18, "联机开关量", 6, Numbered("地址 ", "", 1, 255), Numbered("第", "路", 1, 32)},
      {19, "公用模拟量", 9, Numbered("模拟量 ", "", 1, 255), kComparisons},
  };
}

std::vector<KindRow> ActionKinds() {
  const Names switch_ops = {"断开", "闭合", "状态翻转", "状态改变使能", "状态改变不使能"};
  const Names device_ops = Joined({"闭合某一路，参数3代表第几路", "断开某一路，参数3代表第几路",
                                   "翻转某一路，参数3代表第几路", "命令执行，参数3代表新状态",
                                   "组闭合，参数3代表哪几路", "组断开，参数3代表哪几路", "组翻转，参数3代表哪几路",
                                   "闭合所有，参数3无意义", "断开所有，参数3无意义"},
                                  Numbered("功能码:", "", 10, 210, -10));
  return {
      {1, "输出状态变化", 5, Numbered("输出", "", 1, 32), switch_ops},
      {2, "定时器", 9, Numbered("定时器", "", 1, 32), {"等于", "单位时间加1", "单位时间减1", "停止定时"}},
      {3, "中间继电器", 5, Numbered("中间继电器", "", 1, 32), switch_ops},
      {4, "内部变量", 9, Numbered("内部变量", "", 1, 32),
       {"等于", "允许改变值", "不允许改变值", "加上某值", "减去某值", "乘以某值", "除以某值"}},
      {5, "串口1发送数据包", 5, Numbered("数据包", "", 1, 32), kBaudRates},
      {6, "串口2发送数据包", 5, Numbered("数据包", "", 1, 32), kBaudRates},
      {7, "无线发射", 13, kWirelessBands, kWirelessHint},
      {8, "红外发射", 13, kInfraredHint, kInfraredHint},
      {9, "批量操作内部资源", 9, {"全部输出", "全部中间继电器", "全部定时器", "全部内部变量"}, {"清零", "赋值为参数3"}},
      {10, "发送固定字符串", 11, Numbered("数据口", "", 1, 32), kBaudRates},
      {11, "发送固定数据", 11, Numbered("数据口", "", 1, 32), kBaudRates},
      {12, "操作联机开关量输出设备", 9,
       Joined(Numbered("数据口1 地址", "", 1, 100, -1), Numbered("数据口2 地址", "", 101, 200, -101)), device_ops},
      {13, "操作联机modbus设备", 13,
       Joined(Numbered("数据口1 功能码", "", 1, 100, -1), Numbered("数据口2 功能码", "", 101, 200, -101)),
       Numbered("地址", "", 1, 254, -1)},
  };
}

Names KindNames(const std::vector<KindRow>& rows) {
  Names names;
  for (const KindRow& row : rows) names.push_back(row.name);
  return names;
}

void ExpectKind(const KindInfo& info, const Names& p1, const Names& p2, const KindRow& row) {
  EXPECT_EQ(info.name, row.name);
  EXPECT_EQ(info.image_length, row.length);
  EXPECT_EQ(p1, row.p1);
  EXPECT_EQ(p2, row.p2);
}

void ExpectConditionKind(Edition ed, const KindRow& row) {
  SCOPED_TRACE(testing::Message() << "condition kind " << row.kind << (ed == Edition::Full ? " full" : " serial"));
  ExpectKind(ConditionKindName(ed, row.kind, 5),
             BuildOptionList([&](int c) { return ConditionParam1Name(ed, row.kind, c); }),
             BuildOptionList([&](int c) { return ConditionParam2Name(ed, row.kind, c); }), row);
}

TEST(Catalogue, ConditionKindsOfTheFullEdition) {
  const std::vector<KindRow> rows = ConditionKinds();
  for (const KindRow& row : rows) ExpectConditionKind(Edition::Full, row);
  EXPECT_EQ(BuildOptionList([](int k) { return ConditionKindName(Edition::Full, k, 0).name; }), KindNames(rows));
}

TEST(Catalogue, ConditionKindsOfTheSerialEdition) {
  std::vector<KindRow> rows = ConditionKinds();
  rows.resize(17);  // no kinds 18 and 19
  rows[2].p2 = Joined(kTimerComparisons, {"运行中，但因达到边界而停止", "停止运行，单位时间不变"});
  rows[4].p2 = Joined(kComparisons, {"允许改变值", "不允许改变值", "由其他值变为目标值"});
  for (const KindRow& row : rows) ExpectConditionKind(Edition::SerialOnly, row);
  for (int kind : {18, 19}) ExpectConditionKind(Edition::SerialOnly, {kind, "", 0, {}, {}});
  EXPECT_EQ(BuildOptionList([](int k) { return ConditionKindName(Edition::SerialOnly, k, 0).name; }),
            KindNames(rows));
}

TEST(Catalogue, ActionKinds) {
  const std::vector<KindRow> rows = ActionKinds();
  for (const KindRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "action kind " << row.kind);
    ExpectKind(ActionKindName(row.kind, 5), BuildOptionList([&](int c) { return ActionParam1Name(row.kind, c); }),
               BuildOptionList([&](int c) { return ActionParam2Name(row.kind, c); }), row);
  }
  EXPECT_EQ(BuildOptionList([](int k) { return ActionKindName(k, 0).name; }), KindNames(rows));
}

TEST(Catalogue, KindCodesOutsideTheTables) {
  for (Edition ed : {Edition::Full, Edition::SerialOnly}) {
    for (int kind : {0, 20, 255}) {
      EXPECT_EQ(ConditionKindName(ed, kind, 5).name, "");
      EXPECT_EQ(ConditionKindName(ed, kind, 5).image_length, 0);
      EXPECT_EQ(ConditionParam1Name(ed, kind, 1), "");
      EXPECT_EQ(ConditionParam2Name(ed, kind, 1), "");
    }
  }
  for (int kind : {0, 14, 255}) {
    EXPECT_EQ(ActionKindName(kind, 5).name, "");
    EXPECT_EQ(ActionKindName(kind, 5).image_length, 0);
    EXPECT_EQ(ActionParam1Name(kind, 1), "");
    EXPECT_EQ(ActionParam2Name(kind, 1), "");
  }
}

// Byte-run kinds take their image length from n, kept in one byte.
TEST(Catalogue, ByteRunImageLengths) {
  EXPECT_EQ(ConditionKindName(Edition::Full, 16, 0).image_length, 6);
  EXPECT_EQ(ConditionKindName(Edition::Full, 17, 249).image_length, 255);
  EXPECT_EQ(ActionKindName(11, 3).image_length, 9);
  EXPECT_EQ(ActionKindName(10, 0).image_length, 6);
  EXPECT_EQ(ActionKindName(7, 200).image_length, 13) << "n is used only by the byte-run kinds";
}

// Single codes that no option list shows: code 0, the ends of the ranges, and the
// codes a file or a module may carry.
TEST(Catalogue, NamesOfSingleCodes) {
  struct Case {
    bool action;
    int param;  // 1 or 2
    int kind;
    int code;
    const char* name;
  };
  const Case cases[] = {
      {false, 1, 1, 0, "第0路输入"},  {false, 1, 17, 0, "数据口0"},   {false, 1, 1, 33, ""},
      {false, 1, 18, 0, "地址 0"},    {false, 1, 19, 0, "模拟量 0"},  {false, 1, 6, 1, ""},
      {false, 1, 9, 0, ""},           {false, 1, 11, 9, ""},          {false, 2, 18, 0, "第0路"},
      {false, 2, 18, 33, ""},         {false, 2, 12, 15, "2015年"},   {false, 2, 12, 100, ""},
      {false, 2, 1, 0, ""},           {false, 2, 1, 3, "断开到闭合"}, {false, 2, 15, 7, "星期 7"},
      {false, 2, 15, 8, "周一到周日"}, {false, 2, 3, 10, ""},         {false, 2, 5, 7, ""},
      {true, 1, 1, 0, ""},            {true, 1, 12, 100, "数据口1 地址99"}, {true, 1, 12, 101, "数据口2 地址0"},
      {true, 1, 12, 201, ""},         {true, 1, 13, 101, "数据口2 功能码0"}, {true, 2, 12, 9, "断开所有，参数3无意义"},
      {true, 2, 12, 10, "功能码:0"},   {true, 2, 12, 210, "功能码:200"}, {true, 2, 12, 211, ""},
      {true, 2, 13, 1, "地址0"},       {true, 2, 13, 255, ""},          {true, 2, 1, 3, "状态翻转"},
      {true, 2, 4, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.action ? "action" : "condition") << " kind " << c.kind << " param "
                                    << c.param << " code " << c.code);
    const std::string name =
        c.action ? (c.param == 1 ? ActionParam1Name(c.kind, c.code) : ActionParam2Name(c.kind, c.code))
                 : (c.param == 1 ? ConditionParam1Name(Edition::Full, c.kind, c.code)
                                 : ConditionParam2Name(Edition::Full, c.kind, c.code));
    EXPECT_EQ(name, c.name);
  }
}

TEST(Catalogue, StateNamesBelongToKind18Only) {
  EXPECT_EQ(BuildOptionList([](int c) { return ConditionStateName(Edition::Full, 18, c); }),
            (std::vector<std::string>{"断开", "闭合", "断开到闭合", "闭合到断开", "状态翻转"}));
  EXPECT_EQ(ConditionStateName(Edition::Full, 18, 0), "");
  EXPECT_EQ(ConditionStateName(Edition::Full, 3, 2), "");
  EXPECT_EQ(ConditionStateName(Edition::SerialOnly, 18, 2), "");
}

TEST(Catalogue, ConditionValueText) {
  auto body_of = [](std::vector<std::uint8_t> bytes) {
    std::array<std::uint8_t, 256> body{};
    std::copy(bytes.begin(), bytes.end(), body.begin());
    return body;
  };
  const std::string nihao = Utf8ToGbk("你好");
  struct Case {
    Edition ed;
    std::vector<std::uint8_t> body;
    const char* text;
  };
  const Case cases[] = {
      {Edition::Full, {3, 1, 4, 0, 0, 0, 100}, "100"},
      {Edition::Full, {5, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"},
      {Edition::Full, {9, 1, 1, 0, 0, 0, 12, 0, 0, 0, 34}, "12"},  // value 2 is not shown
      {Edition::Full, {19, 1, 1, 0, 0, 1, 0}, "256"},
      {Edition::SerialOnly, {19, 1, 1, 0, 0, 1, 0}, ""},
      {Edition::Full, {11, 1, 1, 0, 7, 5, 30}, "07时05分30秒"},
      {Edition::Full, {16, 1, 1, 3, 'A', 0, 'B'}, "A"},
      {Edition::Full,
       {16, 1, 1, 4, static_cast<std::uint8_t>(nihao[0]), static_cast<std::uint8_t>(nihao[1]),
        static_cast<std::uint8_t>(nihao[2]), static_cast<std::uint8_t>(nihao[3])},
       "你好"},
      {Edition::Full, {16, 1, 1, 0, 'A'}, ""},
      {Edition::Full, {17, 1, 1, 3, 0x0A, 0xFF, 0x10}, "0a ff 10"},
      {Edition::Full, {17, 1, 1, 0, 0x0A}, ""},
      {Edition::Full, {18, 1, 1, 2}, "闭合"},
      {Edition::SerialOnly, {18, 1, 1, 2}, ""},
      {Edition::Full, {1, 1, 1, 9}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int{c.body[0]});
    EXPECT_EQ(ConditionValueText(c.ed, body_of(c.body)), c.text);
  }
}

}  // namespace
}  // namespace iom
