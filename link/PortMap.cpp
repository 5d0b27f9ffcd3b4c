// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/PortMap.h"
#include "platform/Translate.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace iom {

namespace {

// Turns COM numbers into Linux device paths and back, and tells which of those devices are
// present. DevicePath is the centre: an override wins, otherwise the default table answers. The
// reverse search, the argument parser and the port listing all go through it, so one override
// changes what each of them reports. The overrides are the only state kept; presence is asked of
// the file system anew on each call.
struct DefaultRange {
  int first_com;
  int count;
  const char* device_prefix;
};

// The default table; see PortMap.h.
constexpr DefaultRange kDefaultRanges[] = {
    {1, 8, "/dev/ttyUSB"},
    {9, 8, "/dev/ttyACM"},
    {17, 32, "/dev/ttyS"},
};

constexpr std::string_view kComPrefix = "COM";
constexpr const char* kSysTtyFolder = "/sys/class/tty/";
constexpr const char* kUnknownUartType = "0";  // PORT_UNKNOWN: no UART found

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A ttyS node exists for every possible on-board port; sysfs tells whether the
// kernel found a UART behind it.
bool IsEmptyUartNode(const std::string& path) {
  // Links are resolved first, so an alias is judged by the name of its real node. Every failure
  // here answers false, which leaves the port counted as present.
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return false;
  std::string name = real.filename().string();
  if (name.rfind("ttyS", 0) != 0) return false;
  std::ifstream type(std::string(kSysTtyFolder) + name + "/type");
  std::string value;
  if (!(type >> value)) return false;
  return value == kUnknownUartType;
}

}  // namespace

bool PortMap::SetOverride(int com, const std::string& device) {
  // Both checks come before the map is touched. A second call for the same number replaces its
  // device, and whether the device exists is not tested.
  if (com < kFirstComNumber || com > kLastComNumber) return false;
  if (device.empty() || device.front() != '/') return false;
  m_overrides[com] = device;
  return true;
}

std::string PortMap::DevicePath(int com) const {
  auto it = m_overrides.find(com);
  if (it != m_overrides.end()) return it->second;
  return DefaultDevicePath(com);
}

std::optional<int> PortMap::ComForDevice(std::string_view device) const {
  // Paths are compared as text, so a link and its target do not match. With COM3 overridden to
  // /dev/ttyS0, that path gives 3 rather than 17, and /dev/ttyUSB2 gives nullopt.
  for (int com = kFirstComNumber; com <= kLastComNumber; ++com) {
    if (DevicePath(com) == device) return com;
  }
  return std::nullopt;
}

std::string DefaultDevicePath(int com) {
  for (const DefaultRange& range : kDefaultRanges) {
    // The upper bound is exclusive: COM20 falls in 17 to 48 and becomes /dev/ttyS3 (20 - 17).
    if (com >= range.first_com && com < range.first_com + range.count) {
      return range.device_prefix + std::to_string(com - range.first_com);
    }
  }
  return "";
}

std::optional<int> ParseComName(std::string_view text) {
  // One to three digits may follow the prefix, so value stays at or below 999 and cannot overflow.
  // Leading zeros pass: "COM003" gives 3.
  if (text.size() <= kComPrefix.size() || text.size() > kComPrefix.size() + 3) return std::nullopt;
  for (std::size_t i = 0; i < kComPrefix.size(); ++i) {
    if (AsciiUpper(text[i]) != kComPrefix[i]) return std::nullopt;
  }
  int value = 0;
  for (char c : text.substr(kComPrefix.size())) {
    if (!IsAsciiDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < kFirstComNumber || value > kLastComNumber) return std::nullopt;
  return value;
}

std::string ComName(int com) { return std::string(kComPrefix) + std::to_string(com); }

std::optional<PortChoice> ParsePortArgument(std::string_view argument, const PortMap& map) {
  // A valid COM name without a device still yields a choice, with an empty path; callers must
  // expect that.
  if (auto com = ParseComName(argument)) return PortChoice{*com, map.DevicePath(*com)};
  if (argument.find('/') == std::string_view::npos) return std::nullopt;
  return PortChoice{map.ComForDevice(argument).value_or(kFirstComNumber), std::string(argument)};
}

bool DevicePresent(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISCHR(st.st_mode)) return false;
  return !IsEmptyUartNode(path);
}

std::vector<PresentPort> ListPresentPorts(const PortMap& map) {
  std::vector<PresentPort> present;
  for (int com = kFirstComNumber; com <= kLastComNumber; ++com) {
    std::string device = map.DevicePath(com);
    // Two COM names that share a device are both listed.
    if (DevicePresent(device)) present.push_back(PresentPort{com, device});
  }
  return present;
}

std::string OpenFailureExplanation(const SerialOpenResult& result, const std::string& device) {
  switch (result.m_error) {
    case SerialOpenError::None:
      return "";
    case SerialOpenError::NotFound:
      if (device.empty()) return Tr("该串口没有对应的设备：请在设置文件的 [ports] 一节中指定，例如 COM3=/dev/ttyUSB0。");
      return Tr("设备 ") + device + Tr(" 不存在：请检查串口线或 USB 转串口是否已插好。");
    case SerialOpenError::Busy:
      return Tr("设备 ") + device + Tr(" 正被其他程序使用：请先关闭那个程序。");
    case SerialOpenError::PermissionDenied:
      return Tr("没有权限打开设备 ") + device +
             Tr("：请把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录；") +
             Tr("常见的 USB 转串口也可由随软件安装的 udev 规则 ") + kSerialUdevRule +
             Tr(" 交给在本机登录的用户使用（sudo udevadm control --reload，然后重新插入转接器）。");
    case SerialOpenError::NotTerminal:
      return Tr("不是串口设备：") + device;
    case SerialOpenError::Other:
      // Leaves the switch for the general text below, which carries the system's own message.
      break;
  }
  return Tr("设备 ") + device + Tr(" 无法打开：") + result.m_system_text;
}

}  // namespace iom
