// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The connection to the module: target address, link mode, LAN address and port, and
// the two transports. SendFrame() applies the transport rule: the LAN link when it is
// chosen, else the serial port when its link is open, else nothing is sent and the
// owner is told (an outcome that asks the user to open the serial port).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editions/Edition.h"
#include "link/Transport.h"
#include "link/Outcome.h"

namespace iom {

class FrameTrace;

constexpr int kLinkSerial = 0;
constexpr int kLinkLan = 1;
constexpr int kDefaultTcpPort = 8080;
constexpr const char* kDefaultLanAddress = "192.168.1.200";
// How long an operation waits while the module is silent before it is given up, unless
// the user chose otherwise (the settings file, iomconf-cli --timeout).
constexpr std::chrono::milliseconds kDefaultAnswerTimeout{5000};

class ModuleLink {
 public:
  explicit ModuleLink(Edition edition);

  // Told when a frame cannot go out (the serial link closed): the owner shows it.
  void SetOnFailure(std::function<void(const Outcome&)> fn) { m_on_failure = std::move(fn); }

  // The transports; either may be null (none in this program or not yet created).
  void SetSerial(FrameTransport* serial) { m_serial = serial; }
  void SetLan(FrameTransport* lan) { m_lan = lan; }
  FrameTransport* Serial() const { return m_serial; }
  FrameTransport* Lan() const { return m_lan; }

  // Called before every frame goes out (the response assembler restarts its framing).
  void SetBeforeSend(std::function<void()> fn) { m_before_send = std::move(fn); }
  // Every frame handed to a transport is recorded here (nullptr: none).
  void SetTrace(FrameTrace* trace) { m_trace = trace; }

  // True when the serial link is chosen (always in the serial-only edition).
  bool SerialChosen() const { return m_edition != Edition::Full || m_link_mode == kLinkSerial; }
  // The serial port's link-open flag.
  bool SerialOpen() const { return m_serial != nullptr && m_serial->IsOpen(); }

  // Sends one frame by the transport rule.
  void SendFrame(const std::vector<std::uint8_t>& frame);
  // The chosen transport still holds the last frame sent (see FrameTransport).
  bool SendPending() const;

  std::uint8_t m_target_address = 1;
  int m_link_mode = kLinkSerial;
  std::string m_lan_address = kDefaultLanAddress;
  int m_tcp_port = kDefaultTcpPort;

 private:
  Edition m_edition;
  std::function<void(const Outcome&)> m_on_failure;
  FrameTransport* m_serial = nullptr;
  FrameTransport* m_lan = nullptr;
  std::function<void()> m_before_send;
  FrameTrace* m_trace = nullptr;
};

}  // namespace iom
