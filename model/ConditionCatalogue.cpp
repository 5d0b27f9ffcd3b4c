// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstdio>
#include <string>

#include "model/Bytes.h"
#include "model/Catalogue.h"
#include "model/Instruction.h"
#include "platform/Format.h"
#include "platform/Gbk.h"
#include "tools/HexText.h"

namespace iom {
namespace {

const char* const kConditionKinds[] = {
    "外部输入",       "输出状态变化",       "定时器",           "中间继电器",     "内部变量",
    "设备上电",       "接收口1接收到数据包", "接收口2接收到数据包", "无线遥控器",     "红外遥控器",
    "时间设定",       "日期 年设定",        "日期 月设定",        "日期 日设定",    "星期设定",
    "接收到固定字符串", "接收到临时数据",      "联机开关量",         "公用模拟量"};

const std::uint8_t kConditionLengths[] = {5, 5, 9, 5, 9, 3, 5, 5, 13, 13, 9, 5, 5, 5, 5, 0, 0, 6, 9};

const char* const kSwitchStates[] = {"断开", "闭合", "断开到闭合", "闭合到断开", "状态翻转"};
const char* const kComparisons[] = {"大于",   "小于",       "等于",       "大于等于", "小于等于",
                                    "不等于", "运行中", "单位时间加1", "单位时间减1"};
const char* const kSerialTimerExtra[] = {"运行中，但因达到边界而停止", "停止运行，单位时间不变"};
const char* const kSerialVariableExtra[] = {"允许改变值", "不允许改变值", "由其他值变为目标值"};
const char* const kTimePoints[] = {"进入时刻", "退出时刻", "大于",     "小于",
                                   "等于",     "大于等于", "小于等于", "不等于"};
const char* const kWeekdaySets[] = {"周一到周日", "周一到周六", "周一到周五",
                                    "周 一三五", "周 二四六", "周 六日"};

int LastConditionKind(Edition edition) { return edition == Edition::Full ? 19 : 17; }

bool KindExists(Edition edition, int kind) { return kind >= 1 && kind <= LastConditionKind(edition); }

}  // namespace

std::string SwitchStateName(int code) {
  return code >= 1 && code <= 5 ? kSwitchStates[code - 1] : "";
}

KindInfo ConditionKindName(Edition edition, int kind, std::uint8_t run_length) {
  if (!KindExists(edition, kind)) return {"", 0};
  std::uint8_t length = kConditionLengths[kind - 1];
  if (kind == 16 || kind == 17) length = static_cast<std::uint8_t>(run_length + 6);
  return {kConditionKinds[kind - 1], length};
}

std::string ConditionParam1Name(Edition edition, int kind, int code) {
  if (!KindExists(edition, kind)) return "";
  switch (kind) {
    case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 16: case 17: {
      if (code < 0 || code > 32) return "";
      const char* pattern = kind == 1 ? "第%u路输入"
                            : kind == 2 ? "输出%u"
                            : kind == 3 ? "定时器%u"
                            : kind == 4 ? "中间继电器%u"
                            : kind == 5 ? "内部变量%u"
                            : (kind == 7 || kind == 8) ? "数据包%u"
                                                       : "数据口%u";
      return Format(pattern, static_cast<unsigned>(code));
    }
    case 9:
      return code == 1 ? "无线315M" : code == 2 ? "无线433M" : "";
    case 10:
      return code == 1 ? "参数3:红外参数 参数4:红外数据" : "";
    case 11: case 12: case 13: case 14: case 15:
      return code >= 1 && code <= 8 ? kTimePoints[code - 1] : "";
    case 18:
      return code >= 0 && code <= 255 ? Format("地址 %u", static_cast<unsigned>(code)) : "";
    case 19:
      return code >= 0 && code <= 255 ? Format("模拟量 %u", static_cast<unsigned>(code)) : "";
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
      if (code >= 1 && code <= 9) return kComparisons[code - 1];
      if (serial && code >= 10 && code <= 11) return kSerialTimerExtra[code - 10];
      return "";
    case 5:
      if (code >= 1 && code <= 6) return kComparisons[code - 1];
      if (serial && code >= 7 && code <= 9) return kSerialVariableExtra[code - 7];
      return "";
    case 19:
      return code >= 1 && code <= 6 ? kComparisons[code - 1] : "";
    case 7: case 8: case 16: case 17:
      return BaudRateName(code);
    case 9:
      return code == 1 ? "参数3:无线参数 参数4:无线数据" : "";
    case 10:
      return code == 1 ? "参数3:红外参数 参数4:红外数据" : "";
    case 11:
      return code == 1 ? "参数3为时分秒格式 XX时XX分XX秒" : "";
    case 12:
      return code >= 1 && code <= 99 ? Format("%u年", static_cast<unsigned>(code + 2000)) : "";
    case 13:
      return code >= 1 && code <= 12 ? Format("%u月", static_cast<unsigned>(code)) : "";
    case 14:
      return code >= 1 && code <= 31 ? Format("%u日", static_cast<unsigned>(code)) : "";
    case 15:
      if (code >= 1 && code <= 7) return Format("星期 %u", static_cast<unsigned>(code));
      if (code >= 8 && code <= 13) return kWeekdaySets[code - 8];
      return "";
    case 18:
      return code >= 0 && code <= 32 ? Format("第%u路", static_cast<unsigned>(code)) : "";
    default:
      return "";
  }
}

std::string ConditionStateName(Edition edition, int kind, int code) {
  if (kind != 18 || !KindExists(edition, kind)) return "";
  return SwitchStateName(code);
}

std::string TimeOfDayText(std::uint8_t hour, std::uint8_t minute, std::uint8_t second,
                          const char* hour_suffix, const char* minute_suffix, const char* second_suffix) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%02u%s%02u%s%02u%s", unsigned{hour}, hour_suffix, unsigned{minute},
                minute_suffix, unsigned{second}, second_suffix);
  return buf;
}

std::string ConditionValueText(Edition edition, const std::array<std::uint8_t, 256>& body) {
  const int kind = body[0];
  if (!KindExists(edition, kind)) return "";
  switch (kind) {
    case 3: case 5: case 9: case 10: case 19:
      return std::to_string(ReadU32BE(&body[3]));
    case 11:
      return TimeOfDayText(body[4], body[5], body[6], "时", "分", "秒");
    case 16: {
      std::size_t n = std::min<std::size_t>(body[3], kMaxRunLength);
      std::size_t end = 0;
      while (end < n && body[4 + end] != 0) ++end;
      return GbkToUtf8(std::string_view(reinterpret_cast<const char*>(&body[4]), end));
    }
    case 17:
      return FormatHexBytes(&body[4], std::min<std::size_t>(body[3], kMaxRunLength));
    case 18:
      return ConditionStateName(edition, 18, body[3]);
    default:
      return "";
  }
}

std::vector<std::string> BuildOptionList(const std::function<std::string(int code)>& name_of) {
  std::vector<std::string> list;
  for (int code = 1; code <= 255; ++code) {
    std::string name = name_of(code);
    if (name.empty()) break;
    list.push_back(std::move(name));
  }
  return list;
}

}  // namespace iom
