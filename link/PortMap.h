// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// COM n (1 to 255) is how the module's users name a serial port; on Linux each COM
// name stands for a device path. The settings file may give any COM name its device
// in a [ports] section; every other COM name takes its device from the default table,
// which puts the common USB adapters first:
//
//   COM name         device                         what is usually there
//   COM1  - COM8     /dev/ttyUSB0 - /dev/ttyUSB7    USB serial adapters (FTDI, CH340, CP210x, PL2303)
//   COM9  - COM16    /dev/ttyACM0 - /dev/ttyACM7    USB CDC-ACM devices
//   COM17 - COM48    /dev/ttyS0   - /dev/ttyS31     serial ports on the main board or a PCI card
//   COM49 - COM255   none                           give one in the [ports] section
//
// The [ports] section of qv_pV2.ini, one COM name per line; a stable path under
// /dev/serial/by-id keeps naming the same adapter whichever USB socket it is in:
//
//   [ports]
//   COM3=/dev/ttyUSB0
//   COM1=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
//
// Opening a port needs membership of the `dialout` group:
//   sudo usermod -aG dialout $USER     (then log out and in again)
// or, for the common USB adapters and the user logged in at the computer, the udev
// rule installed with the package (kSerialUdevRule, in lib/udev/rules.d).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/SerialOpenResult.h"

namespace iom {

constexpr int kFirstComNumber = 1;
constexpr int kLastComNumber = 255;
constexpr const char* kSerialUdevRule = "70-iomconf-serial.rules";

class PortMap {
 public:
  // Gives COM `com` the device `device`, which must be an absolute path. False, with
  // nothing changed, for a COM number outside 1 to 255 or any other device text.
  bool SetOverride(int com, const std::string& device);
  const std::map<int, std::string>& Overrides() const { return m_overrides; }

  // The device behind COM `com`: its override, else the default table; "" when none.
  std::string DevicePath(int com) const;

  // The lowest COM number whose device is exactly `device`.
  std::optional<int> ComForDevice(std::string_view device) const;

 private:
  std::map<int, std::string> m_overrides;
};

// The default table above; "" for a COM number without a default device.
std::string DefaultDevicePath(int com);

// "COM3" -> 3 (letters in any case, 1 to 255, no sign or blanks); nullopt otherwise.
std::optional<int> ParseComName(std::string_view text);
std::string ComName(int com);

// A port as given on a command line: the port number and the device to open.
struct PortChoice {
  int m_portnr = 0;
  std::string m_device;  // "" when the COM name has no device
};

// "COM3" (any case) names a port through the map; any text with a '/' in it is a
// device path, numbered as the first COM name that maps to it, else as port 1.
// nullopt for anything else.
std::optional<PortChoice> ParsePortArgument(std::string_view argument, const PortMap& map);

// True when `path` leads to a character device that is there. A ttyS node whose port
// the kernel found no UART for counts as absent.
bool DevicePresent(const std::string& path);

struct PresentPort {
  int m_com = 0;
  std::string m_device;
};

// Every COM name, in order, whose device is present now.
std::vector<PresentPort> ListPresentPorts(const PortMap& map);

// The line shown under the caller's own first line when a port does not open: what
// went wrong and what the user can do about it. "" when the port opened.
std::string OpenFailureExplanation(const SerialOpenResult& result, const std::string& device);

}  // namespace iom
