// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/LinkConnection.h"
#include "platform/Translate.h"

namespace iom::batch {

// Opens a LAN or serial link for a module session and closes it again, keeping the link object as
// a member because the session goes on using it.
bool LinkConnection::OpenLan(EventLoop& loop, ModuleSession& session, const std::string& host, int port,
                             std::string* error) {
  m_lan = std::make_unique<LanLink>(loop);
  return session.ConnectLan(*m_lan, host, port, kLanConnectTimeout, error);
}

bool LinkConnection::OpenSerial(EventLoop& loop, ModuleSession& session, const PortChoice& port, std::string* error,
                                std::function<void(const Outcome&)> on_failure) {
  m_serial = std::make_unique<SerialPort>(loop);
  SerialPort* serial = m_serial.get();
  serial->SetOnFailure(std::move(on_failure));
  serial->SetOnLost([serial] { serial->SetLinkOpen(false); });
  // The handlers and the session's link are set before the port opens, so they are in place for
  // whatever happens from then on.
  session.Link().SetSerial(serial);
  const SerialOpenResult opened = serial->Open(port.m_portnr, port.m_device);
  if (!opened.Ok()) {
    if (error) *error = Tr("串口打开失败\n") + OpenFailureExplanation(opened, port.m_device);
    return false;
  }
  // The callback holds the session by reference, so the session must outlive the monitoring.
  serial->StartMonitor(
      [&session](const std::uint8_t* b, std::size_t n, int source) { session.OnModuleBytes(b, n, source); });
  serial->SetLinkOpen(true);
  return true;
}

// Closes without destroying, so pointers to the links stay valid.
void LinkConnection::Close() {
  if (m_lan) m_lan->Close();
  if (m_serial) m_serial->Close();
}

}  // namespace iom::batch
