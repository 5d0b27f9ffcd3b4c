// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <string>

#include "model/Catalogue.h"
#include "platform/Format.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Turns the numeric codes of an action into display text and an image length. The kind picks a
// table or a format string, and the parameter code, counted from 1, picks the name within it; a
// code out of range yields an empty string. The tables hold untranslated source strings and
// translation happens at lookup, so a string marked with a context here must be looked up through
// TrC with that same context. The lookups share no changing state and need no order of calls.
const char* const kActionKinds[] = {NC_("动作", "输出状态变化"),   NC_("动作", "定时器"),       NC_("动作", "中间继电器"),     NC_("动作", "内部变量"),
                                    NC_("动作", "串口1发送数据包"), NC_("动作", "串口2发送数据包"), NC_("动作", "无线发射"),       NC_("动作", "红外发射"),
                                    NC_("动作", "批量操作内部资源"), NC_("动作", "发送固定字符串"), NC_("动作", "发送固定数据"), NC_("动作", "操作联机开关量输出设备"),
                                    NC_("动作", "操作联机modbus设备")};
// Indexed like kActionKinds. A length counts the length and flags bytes plus the body bytes in
// use: 5 covers kind and two parameters, 9 adds one 32-bit value, 13 a second. The zeros of kinds
// 10 and 11 are replaced in ActionKindName.
const std::uint8_t kActionLengths[] = {5, 9, 5, 9, 5, 5, 13, 13, 9, 0, 0, 9, 13};

const char* const kSwitchOperations[] = {NC_("动作", "断开"), NC_("动作", "闭合"), NC_("动作", "状态翻转"), NC_("动作", "状态改变使能"), NC_("动作", "状态改变不使能")};
const char* const kTimerOperations[] = {NC_("动作", "等于"), NC_("动作", "单位时间加1"), NC_("动作", "单位时间减1"), NC_("动作", "停止定时")};
const char* const kVariableOperations[] = {NC_("动作", "等于"),     NC_("动作", "允许改变值"), NC_("动作", "不允许改变值"), NC_("动作", "加上某值"),
                                           NC_("动作", "减去某值"), NC_("动作", "乘以某值"),   NC_("动作", "除以某值")};
const char* const kBatchTargets[] = {N_("全部输出"), N_("全部中间继电器"), N_("全部定时器"), N_("全部内部变量")};
const char* const kBatchOperations[] = {N_("清零"), N_("赋值为参数3")};
const char* const kDeviceOperations[] = {
    N_("闭合某一路，参数3代表第几路"), N_("断开某一路，参数3代表第几路"), N_("翻转某一路，参数3代表第几路"),
    N_("命令执行，参数3代表新状态"),   N_("组闭合，参数3代表哪几路"),     N_("组断开，参数3代表哪几路"),
    N_("组翻转，参数3代表哪几路"),     N_("闭合所有，参数3无意义"),       N_("断开所有，参数3无意义")};
const char* const kBaudRates[] = {N_("波特率：600"),   N_("波特率：1200"),  N_("波特率：2400"),
                                  N_("波特率：4800"),  N_("波特率：9600"),  N_("波特率：19200"),
                                  N_("波特率：38400"), N_("波特率：57600"), N_("波特率：115200")};

}  // namespace

std::string BaudRateName(int code) { return code >= 1 && code <= 9 ? Tr(kBaudRates[code - 1]) : ""; }

KindInfo ActionKindName(int kind, std::uint8_t run_length) {
  if (kind < 1 || kind > 13) return {"", 0};
  std::uint8_t length = kActionLengths[kind - 1];
  // The 6 is length, flags, kind, two parameters and the run length byte. A run of 10 gives 16;
  // 250 would wrap to 0 in the cast, so callers pass a length of at most 249.
  if (kind == 10 || kind == 11) length = static_cast<std::uint8_t>(run_length + 6);
  return {TrC("动作", kActionKinds[kind - 1]), length};
}

std::string ActionParam1Name(int kind, int code) {
  // Keeps code 0 from reaching the code - 1 table lookups below.
  if (code < 1) return "";
  switch (kind) {
    case 1: return code <= 32 ? Format(Tr("输出%u"), code) : "";
    case 2: return code <= 32 ? Format(Tr("定时器%u"), code) : "";
    case 3: return code <= 32 ? Format(Tr("中间继电器%u"), code) : "";
    case 4: return code <= 32 ? Format(Tr("内部变量%u"), code) : "";
    case 5: case 6: return code <= 32 ? Format(Tr("数据包%u"), code) : "";
    case 10: case 11: return code <= 32 ? Format(Tr("数据口%u"), code) : "";
    case 7: return code == 1 ? Tr("无线315M") : code == 2 ? Tr("无线433M") : "";
    case 8: return code == 1 ? Tr("参数3:红外参数 参数4:红外数据") : "";
    case 9: return code <= 4 ? Tr(kBatchTargets[code - 1]) : "";
    case 12:
      // One code carries both port and address: 1 is port 1 address 0, 101 is port 2 address 0.
      if (code <= 100) return Format(Tr("数据口1 地址%u"), code - 1);
      if (code <= 200) return Format(Tr("数据口2 地址%u"), code - 101);
      return "";
    case 13:
      if (code <= 100) return Format(Tr("数据口1 功能码%u"), code - 1);
      if (code <= 200) return Format(Tr("数据口2 功能码%u"), code - 101);
      return "";
    default: return "";
  }
}

std::string ActionParam2Name(int kind, int code) {
  if (code < 1) return "";
  switch (kind) {
    case 1: case 3: return code <= 5 ? TrC("动作", kSwitchOperations[code - 1]) : "";
    case 2: return code <= 4 ? TrC("动作", kTimerOperations[code - 1]) : "";
    case 4: return code <= 7 ? TrC("动作", kVariableOperations[code - 1]) : "";
    case 5: case 6: case 10: case 11: return BaudRateName(code);
    case 7: return code == 1 ? Tr("参数3:无线参数 参数4:无线数据") : "";
    case 8: return code == 1 ? Tr("参数3:红外参数 参数4:红外数据") : "";
    case 9: return code <= 2 ? Tr(kBatchOperations[code - 1]) : "";
    case 12:
      if (code <= 9) return Tr(kDeviceOperations[code - 1]);
      // Continues right after the nine table entries, so an option list has no gap: code 10 is
      // function code 0, code 210 is 200.
      if (code <= 210) return Format(Tr("功能码:%u"), code - 10);
      return "";
    case 13: return code <= 254 ? Format(Tr("地址%u"), code - 1) : "";
    default: return "";
  }
}

}  // namespace iom
