// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The transport of one link for a module session in a terminal: a TCP connection
// (LanLink) or a serial port, opened for the session and closed again. Runs on the
// thread that owns the event loop; the link's own receive or monitor thread hands the
// received bytes to that loop.
#include <functional>
#include <memory>
#include <string>

#include "link/LanLink.h"
#include "link/ModuleSession.h"
#include "link/PortMap.h"
#include "link/SerialPort.h"
#include "platform/EventLoop.h"

namespace iom::batch {

class LinkConnection {
 public:
  LinkConnection() = default;
  ~LinkConnection() { Close(); }
  LinkConnection(const LinkConnection&) = delete;
  LinkConnection& operator=(const LinkConnection&) = delete;

  // Connects the session's LAN link (the session tells the user whether it connected).
  // False with the system's reason in `error`.
  bool OpenLan(EventLoop& loop, ModuleSession& session, const std::string& host, int port, std::string* error);
  // Opens the serial port and makes it the session's serial link; a system call on it
  // that fails later is told to `on_failure`. False with "串口打开失败" and what the user
  // can do about it in `error`.
  bool OpenSerial(EventLoop& loop, ModuleSession& session, const PortChoice& port, std::string* error,
                  std::function<void(const Outcome&)> on_failure = {});

  // A LAN connection that the module closed no longer receives; a serial port whose
  // device went away has its link-open flag cleared.
  bool IsOpen() const { return m_lan ? m_lan->IsOpen() && m_lan->Receiving() : m_serial && m_serial->IsOpen(); }
  void Close();

 private:
  std::unique_ptr<LanLink> m_lan;
  std::unique_ptr<SerialPort> m_serial;
};

}  // namespace iom::batch
