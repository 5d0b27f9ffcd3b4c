#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/Catalogue.h"
#include "platform/Gbk.h"

namespace iom {
namespace {

// What the editor builds from the catalogue for one kind: its name and image length
// (byte-run kinds with n = 5) and the two option lists, told by size, first and last.
struct KindRow {
  int kind;
  const char* name;
  int length;
  std::size_t p1_count;
  const char* p1_first;
  const char* p1_last;
  std::size_t p2_count;
  const char* p2_first;
  const char* p2_last;
};

void ExpectList(const std::vector<std::string>& list, std::size_t count, const char* first, const char* last) {
  ASSERT_EQ(list.size(), count);
  if (count == 0) return;
  EXPECT_EQ(list.front(), first);
  EXPECT_EQ(list.back(), last);
}

const char* const kBaudFirst = "波特率：600";
const char* const kBaudLast = "波特率：115200";

const KindRow kConditionKinds[] = {
    {1, "外部输入", 5, 32, "第1路输入", "第32路输入", 5, "断开", "状态翻转"},
    {2, "输出状态变化", 5, 32, "输出1", "输出32", 5, "断开", "状态翻转"},
    {3, "定时器", 9, 32, "定时器1", "定时器32", 9, "大于", "单位时间减1"},
    {4, "中间继电器", 5, 32, "中间继电器1", "中间继电器32", 5, "断开", "状态翻转"},
    {5, "内部变量", 9, 32, "内部变量1", "内部变量32", 6, "大于", "不等于"},
    {6, "设备上电", 3, 0, "", "", 0, "", ""},
    {7, "接收口1接收到数据包", 5, 32, "数据包1", "数据包32", 9, kBaudFirst, kBaudLast},
    {8, "接收口2接收到数据包", 5, 32, "数据包1", "数据包32", 9, kBaudFirst, kBaudLast},
    {9, "无线遥控器", 13, 2, "无线315M", "无线433M", 1, "参数3:无线参数 参数4:无线数据", ""},
    {10, "红外遥控器", 13, 1, "参数3:红外参数 参数4:红外数据", "", 1, "参数3:红外参数 参数4:红外数据", ""},
    {11, "时间设定", 9, 8, "进入时刻", "不等于", 1, "参数3为时分秒格式 XX时XX分XX秒", ""},
    {12, "日期 年设定", 5, 8, "进入时刻", "不等于", 99, "2001年", "2099年"},
    {13, "日期 月设定", 5, 8, "进入时刻", "不等于", 12, "1月", "12月"},
    {14, "日期 日设定", 5, 8, "进入时刻", "不等于", 31, "1日", "31日"},
    {15, "星期设定", 5, 8, "进入时刻", "不等于", 13, "星期 1", "周 六日"},
    {16, "接收到固定字符串", 11, 32, "数据口1", "数据口32", 9, kBaudFirst, kBaudLast},
    {17, "接收到临时数据", 11, 32, "数据口1", "数据口32", 9, kBaudFirst, kBaudLast},
    {18, "联机开关量", 6, 255, "地址 1", "地址 255", 32, "第1路", "第32路"},
    {19, "公用模拟量", 9, 255, "模拟量 1", "模拟量 255", 6, "大于", "不等于"},
};

const KindRow kActionKinds[] = {
    {1, "输出状态变化", 5, 32, "输出1", "输出32", 5, "断开", "状态改变不使能"},
    {2, "定时器", 9, 32, "定时器1", "定时器32", 4, "等于", "停止定时"},
    {3, "中间继电器", 5, 32, "中间继电器1", "中间继电器32", 5, "断开", "状态改变不使能"},
    {4, "内部变量", 9, 32, "内部变量1", "内部变量32", 7, "等于", "除以某值"},
    {5, "串口1发送数据包", 5, 32, "数据包1", "数据包32", 9, kBaudFirst, kBaudLast},
    {6, "串口2发送数据包", 5, 32, "数据包1", "数据包32", 9, kBaudFirst, kBaudLast},
    {7, "无线发射", 13, 2, "无线315M", "无线433M", 1, "参数3:无线参数 参数4:无线数据", ""},
    {8, "红外发射", 13, 1, "参数3:红外参数 参数4:红外数据", "", 1, "参数3:红外参数 参数4:红外数据", ""},
    {9, "批量操作内部资源", 9, 4, "全部输出", "全部内部变量", 2, "清零", "赋值为参数3"},
    {10, "发送固定字符串", 11, 32, "数据口1", "数据口32", 9, kBaudFirst, kBaudLast},
    {11, "发送固定数据", 11, 32, "数据口1", "数据口32", 9, kBaudFirst, kBaudLast},
    {12, "操作联机开关量输出设备", 9, 200, "数据口1 地址0", "数据口2 地址99", 210, "闭合某一路，参数3代表第几路",
     "功能码:200"},
    {13, "操作联机modbus设备", 13, 200, "数据口1 功能码0", "数据口2 功能码99", 254, "地址0", "地址253"},
};

// A single-entry list has no distinct last entry: compare the first only.
void ExpectKind(const KindInfo& info, const std::vector<std::string>& p1, const std::vector<std::string>& p2,
                const KindRow& row) {
  EXPECT_EQ(info.name, row.name);
  EXPECT_EQ(info.image_length, row.length);
  ExpectList(p1, row.p1_count, row.p1_first, row.p1_count == 1 ? row.p1_first : row.p1_last);
  ExpectList(p2, row.p2_count, row.p2_first, row.p2_count == 1 ? row.p2_first : row.p2_last);
}

void ExpectConditionKind(Edition ed, const KindRow& row) {
  SCOPED_TRACE(testing::Message() << "condition kind " << row.kind << (ed == Edition::Full ? " full" : " serial"));
  ExpectKind(ConditionKindName(ed, row.kind, 5),
             BuildOptionList([&](int c) { return ConditionParam1Name(ed, row.kind, c); }),
             BuildOptionList([&](int c) { return ConditionParam2Name(ed, row.kind, c); }), row);
}

TEST(Catalogue, ConditionKindsOfTheFullEdition) {
  for (const KindRow& row : kConditionKinds) ExpectConditionKind(Edition::Full, row);
  EXPECT_EQ(BuildOptionList([](int k) { return ConditionKindName(Edition::Full, k, 0).name; }).size(), 19u);
}

TEST(Catalogue, ConditionKindsOfTheSerialEdition) {
  for (const KindRow& row : kConditionKinds) {
    KindRow serial = row;
    if (row.kind == 3) serial.p2_count = 11, serial.p2_last = "停止运行，单位时间不变";
    if (row.kind == 5) serial.p2_count = 9, serial.p2_last = "由其他值变为目标值";
    if (row.kind >= 18) serial = {row.kind, "", 0, 0, "", "", 0, "", ""};
    ExpectConditionKind(Edition::SerialOnly, serial);
  }
  EXPECT_EQ(ConditionParam2Name(Edition::SerialOnly, 3, 10), "运行中，但因达到边界而停止");
  EXPECT_EQ(ConditionParam2Name(Edition::SerialOnly, 5, 7), "允许改变值");
  EXPECT_EQ(BuildOptionList([](int k) { return ConditionKindName(Edition::SerialOnly, k, 0).name; }).size(), 17u);
}

TEST(Catalogue, ActionKinds) {
  for (const KindRow& row : kActionKinds) {
    SCOPED_TRACE(testing::Message() << "action kind " << row.kind);
    ExpectKind(ActionKindName(row.kind, 5), BuildOptionList([&](int c) { return ActionParam1Name(row.kind, c); }),
               BuildOptionList([&](int c) { return ActionParam2Name(row.kind, c); }), row);
  }
  EXPECT_EQ(BuildOptionList([](int k) { return ActionKindName(k, 0).name; }).size(), 13u);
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
