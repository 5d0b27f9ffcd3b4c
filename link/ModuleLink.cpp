// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModuleLink.h"

#include "link/FrameTrace.h"

namespace iom {

ModuleLink::ModuleLink(Edition edition) : m_edition(edition) {}

bool ModuleLink::SendPending() const {
  const FrameTransport* transport = SerialChosen() ? m_serial : m_lan;
  return transport != nullptr && transport->SendPending();
}

void ModuleLink::SendFrame(const std::vector<std::uint8_t>& frame) {
  // Whatever happens to the frame, the next received byte starts a new answer.
  if (m_before_send) m_before_send();
  if (!SerialChosen()) {
    // The LAN link is tried first, even when a serial port is open as well. An
    // unconnected socket loses the frame without a message.
    if (m_lan != nullptr) {
      if (m_trace != nullptr) m_trace->RecordSent(frame.data(), frame.size());
      m_lan->Send(frame.data(), frame.size());
    }
    return;
  }
  if (SerialOpen()) {
    if (m_trace != nullptr) m_trace->RecordSent(frame.data(), frame.size());
    m_serial->Send(frame.data(), frame.size());
    return;
  }
  if (m_on_failure) m_on_failure(LinkOutcome(OutcomeReason::SerialLinkClosed));
}

}  // namespace iom
