// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tells when the operation in progress has waited too long for the module: nothing
// was sent and no good answer came for the whole timeout while the session waits for
// an answer the module gives at once. The owner calls Check now and then (the window
// on a timer) and gives the operation up when it says so.
#include <chrono>
#include <cstdint>
#include <optional>

#include "link/ModuleLink.h"
#include "link/ModuleSession.h"

namespace iom {

class AnswerWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AnswerWatchdog(std::chrono::milliseconds timeout = kDefaultAnswerTimeout) : m_timeout(timeout) {}
  void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
  std::chrono::milliseconds Timeout() const { return m_timeout; }

  // Why the operation should be given up (bytes that made no good frame arrived:
  // DamagedAnswer, else NoAnswer), or nothing while it may still be answered.
  std::optional<AbandonReason> Check(const ModuleSession& session, Clock::time_point now);

 private:
  std::chrono::milliseconds m_timeout;
  bool m_armed = false;
  std::uint64_t m_sent = 0;
  std::uint64_t m_answered = 0;
  Clock::time_point m_since;
};

}  // namespace iom
