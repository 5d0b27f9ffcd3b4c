// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "link/PortMap.h"
#include "support/TempDir.h"

namespace iom {
namespace {

// Checks how COM numbers and Linux device paths are matched in both directions, and what the user
// is told when a port fails to open. PortMap lays overrides over a default table;
// ParsePortArgument resolves a typed name or path through that map, and ListPresentPorts keeps the
// COM numbers whose device exists.
TEST(PortMap, DefaultTableAndOverrides) {
  // The rows test both ends of each default range: COM1 to 8 are ttyUSB0 to 7, COM9 to 16 ttyACM0
  // to 7, COM17 to 48 ttyS0 to 31. COM49 to 255 are valid numbers without a default, and they give
  // the same empty path as numbers out of range.
  const std::pair<int, std::string> defaults[] = {
      {1, "/dev/ttyUSB0"}, {8, "/dev/ttyUSB7"}, {9, "/dev/ttyACM0"}, {16, "/dev/ttyACM7"},
      {17, "/dev/ttyS0"},  {48, "/dev/ttyS31"}, {49, ""},            {255, ""},
      {0, ""},             {256, ""},           {-1, ""},
  };
  PortMap map;
  for (const auto& [com, device] : defaults) EXPECT_EQ(map.DevicePath(com), device) << "COM" << com;

  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  EXPECT_TRUE(map.SetOverride(3, by_id));
  EXPECT_TRUE(map.SetOverride(200, "/dev/ttyUSB0"));
  EXPECT_FALSE(map.SetOverride(0, "/dev/ttyUSB1"));
  EXPECT_FALSE(map.SetOverride(256, "/dev/ttyUSB1"));
  EXPECT_FALSE(map.SetOverride(4, "ttyUSB1"));
  EXPECT_FALSE(map.SetOverride(4, ""));
  EXPECT_EQ(map.DevicePath(3), by_id);
  // The refused overrides left COM4 on its default, number 4 - 1 = 3.
  EXPECT_EQ(map.DevicePath(4), "/dev/ttyUSB3");
  EXPECT_EQ(map.DevicePath(200), "/dev/ttyUSB0");
  EXPECT_EQ(map.Overrides().size(), 2u);
  // COM1 keeps its default device, so it is still the first COM name for it.
  EXPECT_EQ(map.ComForDevice("/dev/ttyUSB0"), 1);
  EXPECT_EQ(map.ComForDevice(by_id), 3);
  EXPECT_EQ(map.ComForDevice("/dev/pts/7"), std::nullopt);
}

TEST(PortMap, PortArguments) {
  PortMap map;
  map.SetOverride(5, "/dev/serial/by-id/abc");
  struct Case {
    const char* argument;
    int portnr;
    const char* device;
  };
  // A COM name with no device still parses, so a choice can carry an empty path, as COM255 does. A
  // path the map knows gets its COM number; an unknown one gets number 1 but keeps its own path,
  // so the number alone does not lead back to the device.
  const Case good[] = {
      {"COM3", 3, "/dev/ttyUSB2"},
      {"com12", 12, "/dev/ttyACM3"},
      {"Com5", 5, "/dev/serial/by-id/abc"},
      {"COM255", 255, ""},
      {"/dev/ttyACM0", 9, "/dev/ttyACM0"},
      {"/dev/serial/by-id/abc", 5, "/dev/serial/by-id/abc"},
      {"/dev/pts/4", 1, "/dev/pts/4"},
      {"./sim-tty", 1, "./sim-tty"},
  };
  for (const Case& c : good) {
    auto choice = ParsePortArgument(c.argument, map);
    ASSERT_TRUE(choice.has_value()) << c.argument;
    EXPECT_EQ(choice->m_portnr, c.portnr) << c.argument;
    EXPECT_EQ(choice->m_device, c.device) << c.argument;
  }
  // The digits must follow COM directly and end the text, with a value from 1 to 255. A bare
  // strtol would let the space and the plus sign through.
  for (const char* bad : {"", "COM", "COM0", "COM256", "COM1000", "COM3x", "COM-1", "COM 3", "COM+3", "ttyUSB0", "3"}) {
    EXPECT_FALSE(ParsePortArgument(bad, map).has_value()) << bad;
  }
  EXPECT_EQ(ComName(17), "COM17");
  EXPECT_EQ(ParseComName(ComName(17)), 17);
}

TEST(PortMap, ListsOnlyComNamesWhoseDeviceIsThere) {
  test::TempDir dir;
  std::string file = dir.File("plain-file");
  test::WriteFileBytes(file, "x");
  std::string link = dir.File("by-id-link");
  std::filesystem::create_symlink("/dev/null", link);

  PortMap map;
  // Numbers 60 to 63 have no default device, so only these overrides can put them in the list.
  map.SetOverride(60, "/dev/null");                 // a character device
  map.SetOverride(61, dir.File("missing"));         // nothing there
  map.SetOverride(62, file);                        // there, but no device
  map.SetOverride(63, link);                        // a stable name leading to a device

  std::vector<PresentPort> present = ListPresentPorts(map);
  std::vector<int> coms;
  for (const PresentPort& p : present) {
    coms.push_back(p.m_com);
    // The machine's own ports may be listed too, so the test checks each entry and the order
    // rather than the whole list.
    EXPECT_EQ(p.m_device, map.DevicePath(p.m_com));
    EXPECT_TRUE(DevicePresent(p.m_device));
  }
  EXPECT_TRUE(std::is_sorted(coms.begin(), coms.end()));
  auto listed = [&](int com) { return std::find(coms.begin(), coms.end(), com) != coms.end(); };
  EXPECT_TRUE(listed(60));
  EXPECT_FALSE(listed(61));
  EXPECT_FALSE(listed(62));
  EXPECT_TRUE(listed(63));
}

TEST(PortMap, OpenFailureExplanations) {
  auto result = [](SerialOpenError e, std::string text = "") { return SerialOpenResult{e, e == SerialOpenError::None ? 0 : 1, text}; };
  EXPECT_EQ(OpenFailureExplanation(result(SerialOpenError::None), "/dev/ttyUSB0"), "");

  struct Case {
    SerialOpenResult result;
    std::string device;
    std::vector<std::string> mentions;
  };
  // With no path to name, NotFound shows the [ports] entry to add instead. Other passes on the
  // error text it was given.
  const Case cases[] = {
      {result(SerialOpenError::NotFound), "/dev/ttyUSB0", {"/dev/ttyUSB0", "不存在"}},
      {result(SerialOpenError::NotFound), "", {"[ports]", "COM3=/dev/ttyUSB0"}},
      {result(SerialOpenError::Busy), "/dev/ttyUSB0", {"/dev/ttyUSB0", "其他程序"}},
      {result(SerialOpenError::PermissionDenied), "/dev/ttyUSB0",
       {"/dev/ttyUSB0", "dialout", "sudo usermod -aG dialout $USER", "重新登录", "70-iomconf-serial.rules"}},
      {result(SerialOpenError::Other, "Input/output error"), "/dev/ttyS0", {"/dev/ttyS0", "Input/output error"}},
  };
  for (const Case& c : cases) {
    std::string text = OpenFailureExplanation(c.result, c.device);
    // Only these fragments are required, so the wording around them is free to change.
    for (const std::string& m : c.mentions) EXPECT_NE(text.find(m), std::string::npos) << text << " lacks " << m;
  }
}

}  // namespace
}  // namespace iom
