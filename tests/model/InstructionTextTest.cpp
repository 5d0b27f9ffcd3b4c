// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/Instruction.h"
#include "platform/Gbk.h"

namespace iom {
namespace {

constexpr Edition kFull = Edition::Full;
constexpr Edition kSerial = Edition::SerialOnly;

// One entry and the text it must show. Values go to body 3 ... 10; a byte run (GBK
// bytes) replaces them with n and the bytes.
struct Case {
  Edition ed;
  int is_action;
  int kind, p1, p2;
  std::uint32_t v1, v2;
  std::optional<std::string> run;
  const char* remark;
  const char* text;
};

constexpr std::uint32_t Time(int h, int m, int s) { return static_cast<std::uint32_t>(h << 16 | m << 8 | s); }
constexpr std::uint32_t State(int s) { return static_cast<std::uint32_t>(s) << 24; }

Instruction Build(const Case& c) {
  Instruction e;
  e.m_is_action = static_cast<std::uint8_t>(c.is_action);
  e.m_body[kBodyKind] = static_cast<std::uint8_t>(c.kind);
  e.m_body[kBodyParam1] = static_cast<std::uint8_t>(c.p1);
  e.m_body[kBodyParam2] = static_cast<std::uint8_t>(c.p2);
  e.SetValue1(c.v1);
  e.SetValue2(c.v2);
  if (c.run) {
    e.m_body[kBodyRunLength] = static_cast<std::uint8_t>(c.run->size());
    for (std::size_t i = 0; i < c.run->size(); ++i)
      e.m_body[kBodyRunData + i] = static_cast<std::uint8_t>((*c.run)[i]);
  }
  e.m_remark = c.remark;
  return e;
}

const std::string kNiHao = Utf8ToGbk("你好");
const std::optional<std::string> kNoRun;

const Case kCases[] = {
    // Conditions.
    {kFull, 0, 0, 0, 0, 0, 0, kNoRun, "", "  "},
    {kFull, 0, 1, 3, 2, 0, 0, kNoRun, "", "第3路输入  闭合"},
    {kFull, 0, 1, 3, 2, 0, 0, kNoRun, "abc", "第3路输入  闭合       备注:abc"},
    {kFull, 0, 2, 1, 5, 0, 0, kNoRun, "", "输出1  状态翻转"},
    {kFull, 0, 3, 1, 4, 100, 0, kNoRun, "", "定时器1  大于等于 100"},
    {kFull, 0, 3, 1, 10, 100, 0, kNoRun, "", "定时器1   100"},
    {kSerial, 0, 3, 1, 10, 100, 0, kNoRun, "", "定时器1  运行中，但因达到边界而停止 100"},
    {kFull, 0, 4, 32, 1, 0, 0, kNoRun, "", "中间继电器32  断开"},
    {kFull, 0, 5, 2, 6, 0xFFFFFFFF, 0, kNoRun, "", "内部变量2  不等于 4294967295"},
    {kSerial, 0, 5, 2, 9, 7, 0, kNoRun, "", "内部变量2  由其他值变为目标值 7"},
    {kFull, 0, 6, 3, 4, 0, 0, kNoRun, "", "设备上电    "},
    {kFull, 0, 7, 3, 5, 0, 0, kNoRun, "", "接收口1接收到数据包  数据包3  波特率：9600"},
    {kFull, 0, 8, 32, 9, 0, 0, kNoRun, "", "接收口2接收到数据包  数据包32  波特率：115200"},
    {kFull, 0, 9, 1, 1, 12, 345, kNoRun, "", "接收到无线遥控器信号     无线参数：12  无线数据：345"},
    {kFull, 0, 10, 1, 1, 1, 2, kNoRun, "", "接收到红外遥控器信号     红外参数：1  红外数据：2"},
    {kFull, 0, 11, 1, 1, Time(8, 30, 0), 0, kNoRun, "", "时间设定：进入时刻 08时 30分 00秒 "},
    {kFull, 0, 11, 8, 1, Time(23, 5, 59), 0, kNoRun, "x", "时间设定：不等于 23时 05分 59秒        备注:x"},
    {kFull, 0, 12, 5, 15, 0, 0, kNoRun, "", "日期要求：  等于  2015年"},
    {kFull, 0, 13, 1, 12, 0, 0, kNoRun, "", "日期要求：  进入时刻  12月"},
    {kFull, 0, 14, 2, 31, 0, 0, kNoRun, "", "日期要求：  退出时刻  31日"},
    {kFull, 0, 15, 1, 13, 0, 0, kNoRun, "", "星期要求：  进入时刻  周 六日"},
    {kFull, 0, 16, 2, 5, 0, 0, std::string("AB"), "", "数据口2以波特率：9600 接收到字符串：AB"},
    {kFull, 0, 16, 2, 5, 0, 0, std::string("A\0B", 3), "", "数据口2以波特率：9600 接收到字符串：A"},
    {kFull, 0, 16, 2, 5, 0, 0, kNiHao, "", "数据口2以波特率：9600 接收到字符串：你好"},
    {kFull, 0, 17, 1, 1, 0, 0, std::string("\x0a\xff\x10"), "", "数据口1以波特率：600 接收到固定数据：0a ff 10"},
    {kFull, 0, 17, 1, 1, 0, 0, std::string(), "", "数据口1以波特率：600 接收到固定数据："},
    {kFull, 0, 18, 5, 2, State(3), 0, kNoRun, "", "联机开关量  地址 5  第2路  断开到闭合"},
    {kFull, 0, 18, 5, 2, State(9), 0, kNoRun, "", "联机开关量  地址 5  第2路  "},
    {kFull, 0, 19, 7, 3, 500, 0, kNoRun, "", "模拟量 7  等于 500"},
    {kFull, 0, 20, 1, 1, 0, 0, kNoRun, "", "    "},
    // Kinds 18 and 19 do not exist in the serial-only edition: they read as unknown kinds.
    {kSerial, 0, 18, 5, 2, State(3), 0, kNoRun, "", "    "},
    {kSerial, 0, 19, 7, 3, 500, 0, kNoRun, "r", "           备注:r"},

    // Actions.
    {kFull, 1, 0, 0, 0, 0, 0, kNoRun, "", "  "},
    {kFull, 1, 1, 1, 3, 0, 0, kNoRun, "", "输出1  状态翻转"},
    {kFull, 1, 2, 2, 1, 100, 0, kNoRun, "", "定时器2  等于 100"},
    {kFull, 1, 3, 3, 4, 0, 0, kNoRun, "", "中间继电器3  状态改变使能"},
    {kFull, 1, 4, 4, 7, 3, 0, kNoRun, "", "内部变量4  除以某值 3"},
    {kFull, 1, 5, 3, 5, 0, 0, kNoRun, "", "串口1发送数据包：数据包3  波特率：9600"},
    {kFull, 1, 6, 1, 9, 0, 0, kNoRun, "", "串口2发送数据包：数据包1  波特率：115200"},
    {kFull, 1, 7, 2, 1, 7, 8, kNoRun, "", "发送无线遥控器信号     无线参数：7  无线数据：8"},
    {kFull, 1, 8, 1, 1, 0, 4294967295u, kNoRun, "", "发送红外遥控器信号     红外参数：0  红外数据：4294967295"},
    {kFull, 1, 9, 3, 1, 5, 0, kNoRun, "", "批量操作 全部定时器 清零"},
    {kFull, 1, 9, 4, 2, 0xFFFFFFFF, 0, kNoRun, "", "批量操作 全部内部变量 等于 -1"},
    {kFull, 1, 9, 4, 3, 5, 0, kNoRun, "", ""},
    {kFull, 1, 10, 1, 5, 0, 0, std::string("AB"), "", "数据口1以波特率：9600 发送字符串：AB"},
    {kFull, 1, 11, 1, 5, 0, 0, std::string(), "", "数据口1以波特率：9600 发送固定数据："},
    {kFull, 1, 11, 32, 1, 0, 0, std::string("\x00\x01", 2), "", "数据口32以波特率：600 发送固定数据：00 01"},
    {kFull, 1, 12, 102, 1, 4, 0, kNoRun, "", "闭合联机输出：地址:101  线路:4"},
    {kFull, 1, 12, 1, 2, 4, 0, kNoRun, "", "断开联机输出：地址:0  线路:4"},
    {kFull, 1, 12, 1, 3, 4, 0, kNoRun, "", "翻转联机输出：地址:0  线路:4"},
    {kFull, 1, 12, 1, 4, 4, 0, kNoRun, "", "命令联机输出：地址:0  命令:4"},
    {kFull, 1, 12, 1, 5, 4, 0, kNoRun, "", "组闭合联机输出：  地址:0  数据:4"},
    {kFull, 1, 12, 1, 6, 4, 0, kNoRun, "", "组断开联机输出：  地址:0  数据:4"},
    {kFull, 1, 12, 1, 7, 4, 0, kNoRun, "", "组翻转联机输出：  地址:0  数据:4"},
    {kFull, 1, 12, 1, 8, 4, 0, kNoRun, "", "闭合所有联机输出：地址:0"},
    {kFull, 1, 12, 1, 9, 4, 0, kNoRun, "", "断开所有联机输出：地址:0"},
    {kFull, 1, 12, 1, 10, 4, 0, kNoRun, "", "联机设备动作: 地址:0 功能码:0 数据:4"},
    {kFull, 1, 12, 200, 210, 4, 0, kNoRun, "", "联机设备动作: 地址:199 功能码:200 数据:4"},
    {kFull, 1, 12, 1, 211, 4, 0, kNoRun, "", ""},
    {kFull, 1, 12, 1, 0, 4, 0, kNoRun, "y", "       备注:y"},
    // Without a device address the entry shows nothing, not even its remark.
    {kFull, 1, 12, 0, 1, 4, 0, kNoRun, "abc", ""},
    {kFull, 1, 13, 1, 1, 40001, 5, kNoRun, "", "操作modbus设备, 数据口1 功能码0,地址0,寄存器地址40001,寄存器值5"},
    {kFull, 1, 14, 1, 1, 0, 0, kNoRun, "x", "       备注:x"},
    {kSerial, 1, 13, 101, 254, 1, 2, kNoRun, "", "操作modbus设备, 数据口2 功能码0,地址253,寄存器地址1,寄存器值2"},
};

TEST(InstructionText, EveryKindOnBothSides) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.is_action ? "action" : "condition") << " kind " << c.kind << " p1 "
                                    << c.p1 << " p2 " << c.p2 << (c.ed == kFull ? "" : " serial"));
    EXPECT_EQ(Build(c).Text(c.ed), c.text);
  }
}

// The run length is clamped to what can be imaged, so the text never reads past the
// bytes that travel to the module.
TEST(InstructionText, OverlongRunShowsOnlyTheImagedBytes) {
  Instruction e = Build({kFull, 1, 10, 1, 1, 0, 0, std::string(249, 'a'), "", ""});
  e.m_body[kBodyRunLength] = 255;
  for (int i = 249; i < 252; ++i) e.m_body[kBodyRunData + i] = 'b';
  EXPECT_EQ(e.Text(kFull), "数据口1以波特率：600 发送字符串：" + std::string(249, 'a'));
}

}  // namespace
}  // namespace iom
