// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's watch over the link, beside its commands: the status line, the
// no-answer timeout, verify after write (a checkable item of 通信, kept in the settings
// file), compare with the module, and the traffic monitor. Toolkit-free: the main
// window logic owns it and forwards the 通信 commands, its timer's ticks and the end of
// a compare; the view shows what it is told.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/DialogRunner.h"
#include "app/LinkPreferences.h"
#include "app/MainView.h"
#include "app/TrafficMonitor.h"
#include "editions/Edition.h"
#include "link/AnswerWatchdog.h"
#include "link/FrameTrace.h"
#include "link/ModuleSession.h"
#include "platform/Prompter.h"
#include "platform/UiInvoker.h"

namespace iom {

class LanLink;
class SerialPort;

class LinkSupervisor {
 public:
  using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

  struct Parts {
    Edition edition;
    ModuleSession& session;
    SerialPort& serial;
    LanLink* lan;  // none in the serial-only edition
    Prompter& prompter;
    DialogRunner& dialogs;
    UiInvoker& ui;
  };

  explicit LinkSupervisor(Parts parts);
  ~LinkSupervisor();
  LinkSupervisor(const LinkSupervisor&) = delete;
  LinkSupervisor& operator=(const LinkSupervisor&) = delete;

  // Shows the status line and the check of 写入后校验 at once.
  void SetView(MainView* view);
  // Applies the preferences read at start-up to the session.
  void ApplyPreferences(const LinkPreferences& preferences);

  // 写入后校验, 与模块比较, 通信监视. The toggle returns the new choice; the owner of the
  // settings file keeps it.
  bool OnToggleVerify();
  void OnCompare();
  void OnTrafficMonitor();

  // The window's timer: gives an operation up when the module has been silent for the
  // timeout, and refreshes the status line.
  void Tick();
  void SetClock(SteadyClock clock) { m_clock = std::move(clock); }

  // The session's compare has ended: its dialog opens once the answer's hand-over has
  // returned (when the module's answers could not be used, the user has been told).
  void CompareFinished();
  // The window is closing: the trace stops.
  void Shutdown();

  bool VerifyAfterWrite() const { return m_session.VerifyAfterWrite(); }
  std::chrono::milliseconds AnswerTimeout() const { return m_watchdog.Timeout(); }
  const std::string& StatusText() const { return m_status; }
  const std::string& ProgressLabelText() const { return m_progress_label; }
  TrafficMonitor& Monitor() { return m_monitor; }
  bool Tracing() const { return m_tracing; }

 private:
  void ShowStatus();
  void StopTrace();

  Edition m_edition;
  ModuleSession& m_session;
  SerialPort& m_serial;
  LanLink* m_lan;
  Prompter& m_prompter;
  DialogRunner& m_dialogs;
  UiInvoker& m_ui;
  MainView* m_view = nullptr;
  AnswerWatchdog m_watchdog;
  SteadyClock m_clock = [] { return std::chrono::steady_clock::now(); };
  std::string m_status;
  std::string m_progress_label;
  FrameTrace m_trace;
  TrafficMonitor m_monitor;
  bool m_tracing = false;
  // Work posted to the UI thread checks that the supervisor still exists.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace iom
