// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LinkSupervisor.h"

#include "app/CommandIds.h"
#include "app/CompareDialog.h"
#include "app/LinkStatus.h"
#include "link/LanLink.h"
#include "link/SerialPort.h"

namespace iom {
namespace {


}  // namespace

// Stands between the module session and the main window: it applies the link preferences, gives up
// operations the watchdog reports, runs the traffic trace and keeps the status line current. Tick
// drives the watchdog and the status; ShowStatus passes on only texts that changed. Work that
// opens a dialog is posted to the UI and checks m_alive first, since the supervisor may be gone by
// then.
LinkSupervisor::LinkSupervisor(Parts parts)
    : m_edition(parts.edition),
      m_session(parts.session),
      m_serial(parts.serial),
      m_lan(parts.lan),
      m_prompter(parts.prompter),
      m_dialogs(parts.dialogs),
      m_ui(parts.ui),
      m_monitor(m_trace, parts.prompter) {
  m_session.SetVerifyAfterWrite(LinkPreferences{}.verify_after_write);
  // Closing the monitor ends the trace, so the session records only while it is wanted.
  m_monitor.SetClosedCallback([this] { StopTrace(); });
}

LinkSupervisor::~LinkSupervisor() {
  *m_alive = false;
  // The session holds a pointer to m_trace, which dies with this object, so it must be detached
  // here and the session must still exist.
  StopTrace();
}

void LinkSupervisor::SetView(MainView* view) {
  m_view = view;
  if (m_view == nullptr) return;
  m_view->ShowCommandChecked(kCmdVerifyAfterWrite, VerifyAfterWrite());
  // Forgetting the last text makes ShowStatus send the line to the new view. The label is sent by
  // hand below, because an empty label would equal the cleared one and be skipped.
  m_status.clear();
  m_progress_label.clear();
  m_view->ShowProgressLabel(m_progress_label);
  ShowStatus();
}

void LinkSupervisor::ApplyPreferences(const LinkPreferences& preferences) {
  m_session.SetVerifyAfterWrite(preferences.verify_after_write);
  m_watchdog.SetTimeout(preferences.answer_timeout);
  if (m_view != nullptr) m_view->ShowCommandChecked(kCmdVerifyAfterWrite, VerifyAfterWrite());
}

bool LinkSupervisor::OnToggleVerify() {
  const bool verify = !VerifyAfterWrite();
  m_session.SetVerifyAfterWrite(verify);
  if (m_view != nullptr) m_view->ShowCommandChecked(kCmdVerifyAfterWrite, verify);
  return verify;
}

void LinkSupervisor::OnCompare() { m_session.CompareWithModule(); }

void LinkSupervisor::CompareFinished() {
  // Without a comparison result there is nothing to show.
  if (m_session.LastComparison().status == CheckStatus::Unchecked) return;
  m_ui.Post([this, alive = std::weak_ptr<bool>(m_alive)] {
    const auto still = alive.lock();
    // Tested before any member is touched: the captured this may dangle once the flag is false or
    // expired.
    if (!still || !*still) return;
    CompareDialog dialog(m_session.LastComparison(), m_edition, m_session.Link().m_target_address);
    m_dialogs.RunCompare(dialog);
  });
}

void LinkSupervisor::OnTrafficMonitor() {
  // While a trace is running, the command only shows the monitor again and does not restart it.
  if (!m_tracing) {
    m_monitor.FollowFromNow();
    m_session.SetTrace(&m_trace);
    m_tracing = true;
  }
  m_dialogs.ShowTrafficMonitor(m_monitor);
}

void LinkSupervisor::StopTrace() {
  // Makes repeated calls harmless: the monitor's closing, Shutdown and the destructor may all come
  // here.
  if (!m_tracing) return;
  m_session.SetTrace(nullptr);
  m_tracing = false;
}

void LinkSupervisor::Shutdown() { StopTrace(); }

void LinkSupervisor::Tick() {
  if (const auto reason = m_watchdog.Check(m_session, m_clock())) {
    // Given up outside the timer's turn: its box waits for the user, and meanwhile the
    // timer goes on keeping the status line true. An answer that comes in between wins.
    const std::uint64_t sent = m_session.FramesSent();
    // Both counters together mark this moment. If 12 frames were sent and 11 dispatched, the
    // posted step gives up only if it still finds 12 and 11.
    const std::uint64_t answered = m_session.FramesDispatched();
    m_ui.Post([this, alive = std::weak_ptr<bool>(m_alive), reason = *reason, sent, answered] {
      const auto still = alive.lock();
      if (!still || !*still) return;
      if (m_session.FramesSent() != sent || m_session.FramesDispatched() != answered) return;
      m_session.AbandonOperation(reason);
      // The operation has just ended, so the line is brought up to date without waiting for the
      // next tick.
      ShowStatus();
    });
  }
  ShowStatus();
}

void LinkSupervisor::ShowStatus() {
  const ModuleLink& link = m_session.Link();
  LinkState state;
  state.lan_chosen = !link.SerialChosen();
  state.serial_open = m_serial.IsOpen();
  state.com = m_serial.PortNumber();
  // LAN counts as connected only when the link exists, is open and is receiving.
  state.lan_connected = m_lan != nullptr && m_lan->IsOpen() && m_lan->Receiving();
  state.lan_address = link.m_lan_address;
  state.tcp_port = link.m_tcp_port;
  const TransferProgress progress = m_session.Progress();
  std::string label = ProgressLabel(progress, VerifyAfterWrite());
  // The label is compared apart from the status, since the count in the status moves while the
  // label stays.
  if (label != m_progress_label) {
    m_progress_label = std::move(label);
    if (m_view != nullptr) m_view->ShowProgressLabel(m_progress_label);
  }
  std::string status = LinkStatusText(state, progress);
  if (status == m_status) return;
  m_status = std::move(status);
  if (m_view != nullptr) m_view->ShowStatus(m_status);
}

}  // namespace iom
