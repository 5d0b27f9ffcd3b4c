// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>
#include <string>

#include "model/Bytes.h"
#include "model/Catalogue.h"
#include "model/Instruction.h"
#include "platform/Format.h"
#include "platform/Translate.h"
#include "platform/Gbk.h"
#include "tools/HexText.h"

namespace iom {
namespace {

// Names the codes of a condition and renders its value area as text. Each lookup first checks that
// the kind exists in the given edition, then switches on the kind to choose a table or a numbered
// pattern; what falls outside gives an empty string. That empty string is also the end mark for
// BuildOptionList, which calls a name function with rising codes until it meets one.
// ConditionValueText works on the stored body instead of single codes, and the kind in body 0
// decides how the bytes from body 3 on are read.
const char* const kConditionKinds[] = {
    N_("外部输入"),       N_("输出状态变化"),       N_("定时器"),           N_("中间继电器"),     N_("内部变量"),
    N_("设备上电"),       N_("接收口1接收到数据包"), N_("接收口2接收到数据包"), N_("无线遥控器"),     N_("红外遥控器"),
    N_("时间设定"),       N_("日期 年设定"),        N_("日期 月设定"),        N_("日期 日设定"),    N_("星期设定"),
    N_("接收到固定字符串"), N_("接收到临时数据"),      N_("联机开关量"),         N_("公用模拟量")};

// Indexed like kConditionKinds, counting the length and flags bytes plus the body bytes in use.
// Kind 6 has 3 because only the kind itself is stored; kind 18 has 6 because one state byte
// follows the two parameters. The zeros of kinds 16 and 17 are replaced in ConditionKindName.
const std::uint8_t kConditionLengths[] = {5, 5, 9, 5, 9, 3, 5, 5, 13, 13, 9, 5, 5, 5, 5, 0, 0, 6, 9};

const char* const kSwitchStates[] = {N_("断开"), N_("闭合"), N_("断开到闭合"), N_("闭合到断开"), N_("状态翻转")};
const char* const kComparisons[] = {N_("大于"),   N_("小于"),       N_("等于"),       N_("大于等于"), N_("小于等于"),
                                    N_("不等于"), N_("运行中"), N_("单位时间加1"), N_("单位时间减1")};
// Serial-only names that continue the shared comparisons: timers from code 10, after all nine, and
// variables from code 7, after the first six.
const char* const kSerialTimerExtra[] = {N_("运行中，但因达到边界而停止"), N_("停止运行，单位时间不变")};
const char* const kSerialVariableExtra[] = {N_("允许改变值"), N_("不允许改变值"), N_("由其他值变为目标值")};
const char* const kTimePoints[] = {NC_("时刻", "进入时刻"), NC_("时刻", "退出时刻"), NC_("时刻", "大于"),     NC_("时刻", "小于"),
                                   NC_("时刻", "等于"),     NC_("时刻", "大于等于"), NC_("时刻", "小于等于"), NC_("时刻", "不等于")};
const char* const kWeekdaySets[] = {N_("周一到周日"), N_("周一到周六"), N_("周一到周五"),
                                    N_("周 一三五"), N_("周 二四六"), N_("周 六日")};

// Kinds 18 and 19 exist in the full edition only. The tables always hold 19 rows, so this limit,
// not the table size, hides them elsewhere.
int LastConditionKind(Edition edition) { return edition == Edition::Full ? 19 : 17; }

bool KindExists(Edition edition, int kind) { return kind >= 1 && kind <= LastConditionKind(edition); }

}  // namespace

std::string SwitchStateName(int code) {
  return code >= 1 && code <= 5 ? Tr(kSwitchStates[code - 1]) : "";
}

KindInfo ConditionKindName(Edition edition, int kind, std::uint8_t run_length) {
  if (!KindExists(edition, kind)) return {"", 0};
  std::uint8_t length = kConditionLengths[kind - 1];
  // Two leading bytes, four body bytes and the run itself; the result fits a byte only up to a run
  // of 249.
  if (kind == 16 || kind == 17) length = static_cast<std::uint8_t>(run_length + 6);
  return {Tr(kConditionKinds[kind - 1]), length};
}

std::string ConditionParam1Name(Edition edition, int kind, int code) {
  if (!KindExists(edition, kind)) return "";
  switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 16: case 17: {
      // Code 0 gets a name here, unlike on the action side, so a stored 0 still shows as a number.
      // Option lists start at code 1 and therefore do not offer it.
      if (code < 0 || code > 32) return "";
      const char* pattern = kind == 1 ? Tr("第%u路输入")
                            : kind == 2 ? Tr("输出%u")
                            : kind == 3 ? Tr("定时器%u")
                            : kind == 4 ? Tr("中间继电器%u")
                            : kind == 5 ? Tr("内部变量%u")
                            : (kind == 7 || kind == 8) ? Tr("数据包%u")
                                                       : Tr("数据口%u");
      return Format(pattern, static_cast<unsigned>(code));
    }
    case 9:
      return code == 1 ? Tr("无线315M") : code == 2 ? Tr("无线433M") : "";
    case 10:
      return code == 1 ? Tr("参数3:红外参数 参数4:红外数据") : "";
    case 11: case 12: case 13: case 14: case 15:
      return code >= 1 && code <= 8 ? TrC("时刻", kTimePoints[code - 1]) : "";
    case 18:
      return code >= 0 && code <= 255 ? Format(Tr("地址 %u"), static_cast<unsigned>(code)) : "";
    case 19:
      return code >= 0 && code <= 255 ? Format(Tr("模拟量 %u"), static_cast<unsigned>(code)) : "";
    default:
      return "";
  }
}

std::string ConditionParam2Name(Edition edition, int kind, int code) {
  if (!KindExists(edition, kind)) return "";
  const bool serial = edition == Edition::SerialOnly;
  switch (kind) {
    case 1: case 2: case 4:
      return SwitchStateName(code);
    case 3:
      if (code >= 1 && code <= 9) return Tr(kComparisons[code - 1]);
      if (serial && code >= 10 && code <= 11) return Tr(kSerialTimerExtra[code - 10]);
      return "";
    case 5:
      if (code >= 1 && code <= 6) return Tr(kComparisons[code - 1]);
      // For a variable, code 7 must not fall into kComparisons, where it names a running timer;
      // the shared part ends at 6 for that reason.
      if (serial && code >= 7 && code <= 9) return Tr(kSerialVariableExtra[code - 7]);
      return "";
    case 19:
      return code >= 1 && code <= 6 ? Tr(kComparisons[code - 1]) : "";
    case 7: case 8: case 16: case 17:
      return BaudRateName(code);
    case 9:
      return code == 1 ? Tr("参数3:无线参数 参数4:无线数据") : "";
    case 10:
      return code == 1 ? Tr("参数3:红外参数 参数4:红外数据") : "";
    case 11:
      return code == 1 ? Tr("参数3为时分秒格式 XX时XX分XX秒") : "";
    case 12:
      // The code is the year within the century: 24 gives 2024.
      return code >= 1 && code <= 99 ? Format(Tr("%u年"), static_cast<unsigned>(code + 2000)) : "";
    case 13:
      return code >= 1 && code <= 12 ? Format(Tr("%u月"), static_cast<unsigned>(code)) : "";
    case 14:
      return code >= 1 && code <= 31 ? Format(Tr("%u日"), static_cast<unsigned>(code)) : "";
    case 15:
      if (code >= 1 && code <= 7) return Format(Tr("星期 %u"), static_cast<unsigned>(code));
      // Codes 1 to 7 are single days, so the sets start at 8, which is table entry 0.
      if (code >= 8 && code <= 13) return Tr(kWeekdaySets[code - 8]);
      return "";
    case 18:
      return code >= 0 && code <= 32 ? Format(Tr("第%u路"), static_cast<unsigned>(code)) : "";
    default:
      return "";
  }
}

std::string ConditionStateName(Edition edition, int kind, int code) {
  // Only kind 18 has a state byte, and KindExists limits that kind to the full edition.
  if (kind != 18 || !KindExists(edition, kind)) return "";
  return SwitchStateName(code);
}

std::string TimeOfDayText(std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                          const char* hour_suffix, const char* minute_suffix, const char* second_suffix) {
  char buf[96];
  // Two digits are a minimum width, not a limit: 7, 5, 0 prints as 07, 05, 00, while an
  // out-of-range 200 prints in full. snprintf cuts text that would overrun the buffer.
  std::snprintf(buf, sizeof buf, "%02u%s%02u%s%02u%s", unsigned{hour}, hour_suffix, unsigned{minute},
                minute_suffix, unsigned{second}, second_suffix);
  return buf;
}

std::string ConditionValueText(Edition edition, const std::array<std::uint8_t, 256>& body) {
  const int kind = body[0];
  if (!KindExists(edition, kind)) return "";
  switch (kind) {
    case 3: case 5: case 9: case 10: case 19:
      // Body 3 to 6 read high byte first: 0, 0, 1, 44 gives 300. Kinds 9 and 10 also have room for
      // a second value, which is not part of this text.
      return std::to_string(ReadU32BE(&body[3]));
    case 11:
      return TimeOfDayText(body[4], body[5], body[6], Tr("时"), Tr("分"), Tr("秒"));
    case 16: {
      // The length byte can hold up to 255; clamping it to 249 keeps the run, which starts at body
      // 4, inside the 256-byte body.
      std::size_t n = std::min<std::size_t>(body[3], kMaxRunLength);
      std::size_t end = 0;
      while (end < n && body[4 + end] != 0) ++end;
      // The text ends at the first zero byte or at the run length, whichever comes first, and is
      // stored as GBK, so it needs converting for display.
      return GbkToUtf8(std::string_view(reinterpret_cast<const char*>(&body[4]), end));
    }
    case 17:
      // Data, unlike text, may contain zero bytes, so the whole clamped run is shown.
      return FormatHexBytes(&body[4], std::min<std::size_t>(body[3], kMaxRunLength));
    case 18:
      return ConditionStateName(edition, 18, body[3]);
    default:
      return "";
  }
}

std::vector<std::string> BuildOptionList(const std::function<std::string(int code)>& name_of) {
  std::vector<std::string> list;
  // Codes are stored in one body byte, hence the cap of 255. It ends the list for kinds such as
  // 18, whose parameter 1 has a name for every code up to there. A name function with a gap loses
  // all codes behind the gap.
  for (int code = 1; code <= 255; ++code) {
    std::string name = name_of(code);
    if (name.empty()) break;
    list.push_back(std::move(name));
  }
  return list;
}

}  // namespace iom
