// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/AnswerWatchdog.h"

namespace iom {

// Restarts its wait whenever the session's sent or dispatched frame count changes, and gives a
// reason once neither has moved for the timeout.
std::optional<AbandonReason> AnswerWatchdog::Check(const ModuleSession& session, Clock::time_point now) {
  if (!session.AwaitsPromptAnswer()) {
    m_armed = false;
    return std::nullopt;
  }
  if (!m_armed || session.FramesSent() != m_sent || session.FramesDispatched() != m_answered) {
    m_armed = true;
    m_sent = session.FramesSent();
    m_answered = session.FramesDispatched();
    m_since = now;
    return std::nullopt;
  }
  if (now - m_since < m_timeout) return std::nullopt;
  // Disarmed, so the next call starts a fresh wait instead of reporting again.
  m_armed = false;
  return session.Assembler().HoldsUnusableBytes() ? AbandonReason::DamagedAnswer : AbandonReason::NoAnswer;
}

}  // namespace iom
