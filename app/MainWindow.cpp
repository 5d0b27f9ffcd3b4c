// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MainWindow.h"
#include "app/OperationPrompts.h"

#include "app/LinkPreferences.h"
#include "app/LinkSupervisor.h"
#include "app/RecentFiles.h"
#include "app/SettingsLocation.h"
#include "editor/ConditionActionDialog.h"
#include "link/LanLink.h"
#include "link/SerialPort.h"
#include "tools/HelpDialog.h"
#include "platform/Translate.h"

namespace iom {
namespace {


}  // namespace

MainWindow::MainWindow(MainOptions options, UiInvoker& ui, Prompter& prompter, DialogRunner& dialogs)
    : m_options(std::move(options)),
      m_ui(ui),
      m_prompter(prompter),
      m_dialogs(dialogs),
      m_document(m_options.edition, *this),
      m_settings(m_options.edition),
      m_link(m_options.edition),
      m_session(*this, m_link),
      m_serial(std::make_unique<SerialPort>(ui)),
      m_listing(m_document.Program(), m_options.edition) {
  m_link.m_target_address = 1;
  m_link.m_link_mode = kLinkSerial;
  m_link.m_tcp_port = m_options.tcp_port.value_or(kDefaultTcpPort);
  m_link.m_lan_address = m_options.lan_address.value_or(kDefaultLanAddress);
  m_link.SetSerial(m_serial.get());
  // A write that was not read back says so: the user may not know that 写入后校验 is off.
  m_session.SetSayUnverified(true);
  m_serial->SetOnLost([this] { OnSerialLost(); });
  // What the link meets outside an operation (a frame it cannot send, a failed call on
  // the port) is shown as it happens.
  m_link.SetOnFailure([this](const Outcome& outcome) { ShowOutcome(m_prompter, outcome); });
  m_serial->SetOnFailure([this](const Outcome& outcome) { ShowOutcome(m_prompter, outcome); });
  if (HasLanLink(m_options.edition)) {
    m_lan = std::make_unique<LanLink>(ui);
    m_lan->SetOnLost([this](int error) { OnLanLost(error); });
  }
  m_supervisor = std::make_unique<LinkSupervisor>(
      LinkSupervisor::Parts{m_options.edition, m_session, *m_serial, m_lan.get(), prompter, dialogs, ui});
  m_listing.Reset();
  m_address_label = AddressLabel(m_link.m_target_address);
  if (!m_options.recovery_folder.empty())
    m_recovery = std::make_unique<RecoveryKeeper>(m_options.recovery_folder, m_options.edition, m_options.clock);
}

MainWindow::~MainWindow() { Shutdown(); }

SerialPort& MainWindow::Serial() { return *m_serial; }
LanLink* MainWindow::Lan() { return m_lan.get(); }

void MainWindow::SetView(MainView* view) {
  m_view = view;
  m_supervisor->SetView(view);
  if (m_view == nullptr) return;
  m_view->ShowRowsReset();
  m_view->ShowSizeLabel(SizeLabel(m_listing.ProgramSize()));
  m_view->ShowAddressLabel(m_address_label);
  m_view->ShowSelection(m_selected);
  m_view->ShowTitle(Title());
  m_view->ShowFind(m_find.State());
  m_view->ShowRecentFiles(RecentMenuTexts(m_settings.RecentFiles()));
  m_view->ShowProgressRange(m_progress_low, m_progress_high);
  m_view->ShowProgressPos(m_progress_pos);
  ShowEditState();
}

Listing MainWindow::GetListing() const {
  Listing listing;
  listing.rows.reserve(m_listing.Count());
  for (std::size_t i = 0; i < m_listing.Count(); ++i) listing.rows.push_back(m_listing.Row(i));
  listing.size_label = SizeLabel(m_listing.ProgramSize());
  listing.address_label = m_address_label;
  return listing;
}

void MainWindow::StartUp() {
  if (!m_options.settings_error.empty()) {
    // A settings file that cannot be used: defaults for this run, and nothing is kept.
    m_prompter.Message(Tr("设置文件无法使用：\n") + m_options.settings_error + Tr("\n本次使用默认设置，设置不会保存。"),
                       Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
  } else {
    if (!m_options.settings_notice.empty())
      m_prompter.Message(m_options.settings_notice, Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
    m_settings.Load(m_options.settings_path.empty() ? SettingsPath(m_options.startup_directory)
                                                    : m_options.settings_path);
    m_supervisor->ApplyPreferences(m_settings.Preferences());
  }
  if (m_view != nullptr) m_view->ShowRecentFiles(RecentMenuTexts(m_settings.RecentFiles()));
  ShowLanguageChoice();
  if (HasLanLink(m_options.edition)) {
    // A LAN address given at start-up (iomconf --lan) chooses the LAN link for this run.
    m_link.m_link_mode = m_options.lan_address ? kLinkLan : m_settings.Values().m_com_or_tcp;
  }
  if (m_link.SerialChosen() && m_settings.Values().m_auto_com)
    OpenSerialLink(m_settings.Values().m_com_num, OpenCaller::StartUp);
  OnNew();
  if (m_options.open_file) {
    // A project named on the command line (a double-click in the file manager) counts
    // as opened by the user, so it joins the recent projects.
    OpenProject(*m_options.open_file);
  } else if (m_settings.Values().m_auto_file) {
    // A last file that has gone (or is no project) is told and stays untitled: it never
    // becomes the file a save writes unseen.
    ReadProjectFile(m_settings.LastFile(), PlaceMode::Replace);
  }
  m_clipboard.RemoveAll();
  OfferRecovery();
}

void MainWindow::Shutdown() {
  if (m_shut_down) return;
  m_shut_down = true;
  // Workers first: no hand-over may reach a window that is going away.
  m_supervisor->Shutdown();
  if (m_lan) m_lan->Close();
  m_serial->Close();
  EndRecovery();
  *m_alive = false;
  if (m_view != nullptr) m_view->CloseWindow();
}

void MainWindow::OnCommand(int id) {
  const bool full = m_options.edition == Edition::Full;
  switch (id) {
    case kCmdNew: OnNew(); break;
    case kCmdOpen: OnOpen(); break;
    case kCmdSave: OnSave(); break;
    case kCmdSaveAs: OnSaveAs(); break;
    case kCmdImportEnd: if (full) OnImport(PlaceMode::Append); break;
    case kCmdImportSelection: if (full) OnImport(PlaceMode::Insert); break;
    case kCmdExport: OnExport(); break;
    case kCmdPrint: OnPrint(/*preview=*/false); break;
    case kCmdPrintPreview: OnPrint(/*preview=*/true); break;
    case kCmdRecoveryCopies: OnRecoveryCopies(); break;
    case kCmdExit: RequestClose(); break;
    case kCmdDelete: OnDelete(); break;
    case kCmdDeleteAll: OnDeleteAll(); break;
    case kCmdAppendCopy: if (full) OnAppendCopy(); break;
    case kCmdClearAndCopy: if (full) OnClearAndCopy(); break;
    case kCmdClearBuffer: if (full) OnClearBuffer(); break;
    case kCmdPasteEnd: if (full) OnPasteEnd(); break;
    case kCmdPasteSelection: if (full) OnPasteSelection(); break;
    case kCmdLinkSettings: OnLinkSettings(); break;
    case kCmdEditPackets: OnEditPackets(); break;
    case kCmdWritePacketList: RunConfirmed(Operation::WritePackets, &ModuleSession::WritePacketList); break;
    case kCmdReadPacketList: RunModuleCommand([this] { m_session.ReadPacketList(nullptr); }); break;
    case kCmdSetAddress: OnSetAddress(); break;
    case kCmdAdd: OnAdd(); break;
    case kCmdAddBefore: OnAddBefore(); break;
    case kCmdAddAfter: OnAddAfter(); break;
    case kCmdReadAll: RunConfirmed(Operation::ReadProgram, &ModuleSession::ReadAll); break;
    case kCmdWriteAll: RunConfirmed(Operation::WriteProgram, &ModuleSession::WriteAll); break;
    case kCmdCalibrateClock: RunModuleCommand([this] { m_session.CalibrateClock(); }); break;
    case kCmdReadModuleClock: RunModuleCommand([this] { m_session.ReadModuleClock(); }); break;
    case kCmdVerifyAfterWrite: OnToggleVerify(); break;
    case kCmdLanguageSystem: OnChooseLanguage(""); break;
    case kCmdLanguageChinese: OnChooseLanguage("zh"); break;
    case kCmdLanguageEnglish: OnChooseLanguage("en"); break;
    case kCmdCompare: RunModuleCommand([this] { m_supervisor->OnCompare(); }); break;
    case kCmdTrafficMonitor: m_supervisor->OnTrafficMonitor(); break;
    case kCmdHelp: {
      HelpDialog help;
      help.Start();
      m_dialogs.RunHelp(help);
      break;
    }
    case kCmdAbout:
    case kCmdSystemAbout:
      m_dialogs.RunAbout(AboutContent{AboutGreeting(), WindowVersionLine(Caption(), m_options.edition),
                                      SettingsFileLine(m_settings.Path(), m_options.settings_error),
                                      AboutLicence()});
      break;
    case kCmdUndo: OnUndo(); break;
    case kCmdRedo: OnRedo(); break;
    case kCmdMoveUp: OnMoveUp(); break;
    case kCmdMoveDown: OnMoveDown(); break;
    case kCmdFind: OnFindOpen(); break;
    case kCmdFindNext: OnFind(/*forward=*/true); break;
    case kCmdFindPrevious: OnFind(/*forward=*/false); break;
    default:
      if (id >= kCmdRecentFile && id < kCmdRecentFile + static_cast<int>(kMaxRecentFiles))
        OnOpenRecent(static_cast<std::size_t>(id - kCmdRecentFile));
      break;
  }
}

void MainWindow::OnKey(Key key) {
  const bool full = m_options.edition == Edition::Full;
  switch (key) {
    case Key::Delete: OnDelete(); break;
    case Key::CtrlX: if (full) OnClearAndCopy(); break;
    case Key::CtrlC: if (full) OnAppendCopy(); break;
    case Key::CtrlV: if (full) OnPasteSelection(); break;
    case Key::Escape:
      // Esc closes the find bar first, the window only when the bar is closed.
      if (m_find.State().open) OnFindClose();
      else RequestClose();
      break;
    case Key::Enter:  // on a selected row; harmless without one
    case Key::F2: OnModify(); break;
    case Key::Insert: OnAdd(); break;
    case Key::Other: break;
  }
}

void MainWindow::OnSelectionChanged(int row) {
  m_selected = row >= 0 && static_cast<std::size_t>(row) < m_document.Program().Count() ? row : -1;
}

void MainWindow::OnListDoubleClicked() { OnModify(); }

// New, Open, a recovered copy, or the module session: the listing starts over.
void MainWindow::ProgramReplaced() {
  m_listing.Reset();
  m_selected = -1;
  if (m_view != nullptr) {
    m_view->ShowRowsReset();
    m_view->ShowSizeLabel(SizeLabel(m_listing.ProgramSize()));
    m_view->ShowSelection(-1);
  }
}

void MainWindow::Select(int row) {
  m_selected = row >= 0 && static_cast<std::size_t>(row) < m_document.Program().Count() ? row : -1;
  if (m_view != nullptr) m_view->ShowSelection(m_selected);
}

void MainWindow::ProgramChanged() { ProgramReplaced(); }

void MainWindow::SetProgressRange(int low, int high) {
  m_progress_low = low;
  m_progress_high = high;
  if (m_view != nullptr) m_view->ShowProgressRange(low, high);
}

void MainWindow::SetProgressPos(int pos) {
  m_progress_pos = pos;
  if (m_view != nullptr) m_view->ShowProgressPos(pos);
}

// The title names the file a save writes, always: the two change together.
std::string MainWindow::Title() const { return std::string(VersionBanner(m_options.edition)) + m_document.Path(); }

void MainWindow::SaveTargetChanged() {
  if (m_view != nullptr) m_view->ShowTitle(Title());
}

void MainWindow::ShowEditState() {
  if (m_view == nullptr) return;
  const EditHistory& history = m_document.History();
  m_view->ShowModified(history.IsModified());
  const bool idle = !m_session.TransferRunning();
  m_view->ShowUndoState(idle && history.CanUndo(), idle && history.CanRedo());
}

void MainWindow::TransferRunningChanged(bool running) {
  if (!running) TakeBackStopQuestion();
  ShowEditState();
}

void MainWindow::OnTimer() {
  if (m_shut_down) return;
  m_supervisor->Tick();
  KeepRecoveryCopy();
  LookAtSaveTarget();
}

void MainWindow::CompareFinished(const ModuleComparison&) { m_supervisor->CompareFinished(); }

void MainWindow::OperationEnded(const Outcome& outcome) {
  // The question whether to stop it is closed before the user is told how it ended.
  TakeBackStopQuestion();
  ShowOutcome(m_prompter, outcome);
}

void MainWindow::OnModuleBytes(const std::uint8_t* bytes, std::size_t n, int source) {
  if (m_shut_down) return;
  m_session.OnModuleBytes(bytes, n, source);
}

}  // namespace iom
