// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/InstructionText.h"

#include <cstdio>
#include <string>

#include "model/Catalogue.h"
#include "platform/Format.h"
#include "platform/Gbk.h"
#include "platform/Translate.h"
#include "tools/HexText.h"

namespace iom {
namespace {

// Builds the line of text that describes one program entry in the listing. InstructionText picks
// the condition or the action wording, both chosen by the kind byte, then adds the remark and
// replaces bytes that form no character. The phrase builders ask the entry for its parameter names
// in the given edition and take numbers, times and byte runs from its body. A condition kind
// without a wording of its own reads as kind name, first and second parameter; such an action kind
// gives an empty phrase.
constexpr const char* kTwoBlanks = "  ";
// Stored untranslated and passed through Tr at the point of use, so the language is looked up when
// the text is built.
constexpr const char* kRemarkPrefix = N_("       备注:");

// The run ends at its first zero byte or after RunLength() bytes, whichever comes first, so a run
// that fills its whole length needs no terminator. The bytes are GBK and are converted to UTF-8
// for the listing.
std::string RunText(const Instruction& e) {
  const std::size_t n = e.RunLength();
  std::size_t end = 0;
  while (end < n && e.m_body[kBodyRunData + end] != 0) ++end;
  return GbkToUtf8(std::string_view(reinterpret_cast<const char*>(&e.m_body[kBodyRunData]), end));
}

std::string RunHex(const Instruction& e) { return FormatHexBytes(&e.m_body[kBodyRunData], e.RunLength()); }

std::string RemoteText(const char* phrase, const char* p_word, const char* d_word, const Instruction& e) {
  return std::string(phrase) + Format(Tr("  %s：%u"), p_word, e.Value1()) + Format(Tr("  %s：%u"), d_word, e.Value2());
}

// A `break` in the switch does not mean "no text": it leads to the general wording at the end,
// which an edition without the kind shares with unknown codes.
std::string ConditionPhrase(const Instruction& e, Edition ed) {
  const int k = e.m_body[kBodyKind];
  const std::string p1 = e.Param1Name(ed), p2 = e.Param2Name(ed);
  switch (k) {
    case 0: case 1: case 2: case 4:
      return p1 + kTwoBlanks + p2;
    case 3: case 5: case 19: {
      // Kind 19 does not exist in the serial-only edition: it then reads like an unknown kind.
      if (k == 19 && ed != Edition::Full) break;
      return p1 + kTwoBlanks + p2 + " " + std::to_string(e.Value1());
    }
    case 7: case 8:
      return e.KindName(ed) + kTwoBlanks + p1 + kTwoBlanks + p2;
    case 9:
      return RemoteText(Tr("接收到无线遥控器信号   "), Tr("无线参数"), Tr("无线数据"), e);
    case 10:
      return RemoteText(Tr("接收到红外遥控器信号   "), Tr("红外参数"), Tr("红外数据"), e);
    case 11:
      return Tr("时间设定：") + p1 + " " +
             TimeOfDayText(e.m_body[kBodyHour], e.m_body[kBodyMinute], e.m_body[kBodySecond], Tr("时 "), Tr("分 "),
                           Tr("秒 "));
    case 12: case 13: case 14:
      return Tr("日期要求：  ") + p1 + kTwoBlanks + p2;
    case 15:
      return Tr("星期要求：  ") + p1 + kTwoBlanks + p2;
    case 16:
      return p1 + Tr("以") + p2 + Tr(" 接收到字符串：") + RunText(e);
    case 17:
      return p1 + Tr("以") + p2 + Tr(" 接收到固定数据：") + RunHex(e);
    case 18:
      // Outside the full edition the kind takes the general wording, which leaves out the switch
      // state.
      if (ed != Edition::Full) break;
      return e.KindName(ed) + kTwoBlanks + p1 + kTwoBlanks + p2 + kTwoBlanks +
             SwitchStateName(e.m_body[kBodyValue]);
    default:
      break;
  }
  // Kind 6, and every code outside the catalogue.
  return e.KindName(ed) + kTwoBlanks + p1 + kTwoBlanks + p2;
}

std::string DevicePhrase(const Instruction& e) {
  // The body stores the address one higher than it is shown: a byte of 1 reads as address 0. A
  // byte of 0 would wrap to 4294967295, which is why InstructionText returns before it gets here
  // in that case.
  const unsigned a = e.m_body[kBodyParam1] - 1u;
  const unsigned p2 = e.m_body[kBodyParam2];
  const unsigned v1 = e.Value1();
  switch (p2) {
    case 1: return Format(Tr("闭合联机输出：地址:%u  线路:%u"), a, v1);
    case 2: return Format(Tr("断开联机输出：地址:%u  线路:%u"), a, v1);
    case 3: return Format(Tr("翻转联机输出：地址:%u  线路:%u"), a, v1);
    case 4: return Format(Tr("命令联机输出：地址:%u  命令:%u"), a, v1);
    case 5: return Format(Tr("组闭合联机输出：  地址:%u  数据:%u"), a, v1);
    case 6: return Format(Tr("组断开联机输出：  地址:%u  数据:%u"), a, v1);
    case 7: return Format(Tr("组翻转联机输出：  地址:%u  数据:%u"), a, v1);
    case 8: return Format(Tr("闭合所有联机输出：地址:%u"), a);
    case 9: return Format(Tr("断开所有联机输出：地址:%u"), a);
    default:
      // From 10 on the byte carries the function code plus 10: 10 shows code 0 and 210 shows code
      // 200. Zero and values above 210 give no phrase.
      if (p2 >= 10 && p2 <= 210) return Format(Tr("联机设备动作: 地址:%u 功能码:%u 数据:%u"), a, p2 - 10, v1);
      return "";
  }
}

std::string ActionPhrase(const Instruction& e, Edition ed) {
  const int k = e.m_body[kBodyKind];
  const std::string p1 = e.Param1Name(ed), p2 = e.Param2Name(ed);
  switch (k) {
    case 0: case 1: case 3:
      return p1 + kTwoBlanks + p2;
    case 2: case 4:
      return p1 + kTwoBlanks + p2 + " " + std::to_string(e.Value1());
    case 5:
      return Tr("串口1发送数据包：") + p1 + kTwoBlanks + p2;
    case 6:
      return Tr("串口2发送数据包：") + p1 + kTwoBlanks + p2;
    case 7:
      return RemoteText(Tr("发送无线遥控器信号   "), Tr("无线参数"), Tr("无线数据"), e);
    case 8:
      return RemoteText(Tr("发送红外遥控器信号   "), Tr("红外参数"), Tr("红外数据"), e);
    case 9:
      // The second parameter decides what is shown: 1 prints its name, 2 prints Value1 as a signed
      // number, so the bits 0xFFFFFFFF read as -1.
      if (e.m_body[kBodyParam2] == 1) return Tr("批量操作 ") + p1 + " " + p2;
      if (e.m_body[kBodyParam2] == 2)
        return Tr("批量操作 ") + p1 + Tr(" 等于 ") + std::to_string(static_cast<std::int32_t>(e.Value1()));
      return "";
    case 10:
      return p1 + Tr("以") + p2 + Tr(" 发送字符串：") + RunText(e);
    case 11:
      return p1 + Tr("以") + p2 + Tr(" 发送固定数据：") + RunHex(e);
    case 12:
      return DevicePhrase(e);
    case 13:
      return Tr("操作modbus设备, ") + p1 + "," + p2 + Format(Tr(",寄存器地址%u,寄存器值%u"), e.Value1(), e.Value2());
    default:
      return "";
  }
}

}  // namespace

std::string InstructionText(const Instruction& entry, Edition edition) {
  std::string text;
  if (entry.m_is_action) {
    // An online-device action without a device address shows nothing, not even its remark.
    if (entry.m_body[kBodyKind] == 12 && entry.m_body[kBodyParam1] == 0) return "";
    text = ActionPhrase(entry, edition);
  } else {
    text = ConditionPhrase(entry, edition);
  }
  // The remark is added even when the phrase is empty, so an action of unknown kind still shows
  // its remark.
  if (!entry.m_remark.empty()) text += Tr(kRemarkPrefix) + entry.m_remark;
  // A remark or text run may hold bytes that are no character: they show as U+FFFD.
  return HasRawBytes(text) ? ShownText(text) : text;
}

}  // namespace iom
