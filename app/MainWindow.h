// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's logic: runs every command of the menu, the buttons and the keys
// over the project document, the settings store, the clipboard buffer and the link to
// the module with its session. Toolkit-free: the view (MainView) renders what it is
// told, dialogs open through a DialogRunner and boxes through a Prompter, so every rule
// here is tested without a display.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/LinkSettingsDialog.h"
#include "app/CommandIds.h"
#include "app/DialogRunner.h"
#include "app/DocumentOutput.h"
#include "app/ExportDialog.h"
#include "app/FindBar.h"
#include "app/MainView.h"
#include "app/ProjectDocument.h"
#include "app/RecoveryKeeper.h"
#include "app/SettingsStore.h"
#include "editions/Edition.h"
#include "link/ModuleHost.h"
#include "link/ModuleLink.h"
#include "link/ModuleSession.h"
#include "model/InstructionList.h"
#include "model/Listing.h"
#include "model/ProgramListing.h"
#include "platform/Clock.h"
#include "platform/Prompter.h"
#include "platform/UiInvoker.h"
#include "tools/DataPacket.h"

namespace iom {

class SerialPort;
class LanLink;
class PortMap;
class LinkSupervisor;

// The items of the link settings dialog's port list: COM1 to COM255 with their devices.
std::vector<PortItem> PortItems(const PortMap& map);

struct MainOptions {
  Edition edition = Edition::Full;
  // The directory that is current at start-up.
  std::string startup_directory = ".";
  // The settings file, decided before start-up (SettingsLocation); when empty,
  // qv_pV2.ini in startup_directory. A non-empty settings_error says why the file named
  // on the command line cannot be used: start-up says so and the run keeps no settings.
  std::string settings_path;
  std::string settings_error;
  // Why ./qv_pV2.ini was passed over for settings_path: told once at start-up.
  std::string settings_notice;
  // A project named on the command line: opened at start-up in place of the last one.
  std::optional<std::string> open_file;
  // Start-up defaults of the LAN link (iomconf --lan HOST:PORT); nothing is connected.
  std::optional<std::string> lan_address;
  std::optional<int> tcp_port;
  ClockFn clock = SystemClock();
  // The folder of the recovery copies of unsaved work (CurrentRecoveryFolder); empty:
  // no copies are kept or offered.
  std::string recovery_folder;
};

// Enter: pressed in the program list (on a focused button it presses the button).
enum class Key { Delete, CtrlX, CtrlC, CtrlV, Enter, Escape, F2, Insert, Other };

// The window's coordinator: routes each command between the project document, the
// settings store, the link to the module and the view, and asks the user what a
// command needs to know.
class MainWindow : private ModuleHost, private DocumentListener {
 public:
  MainWindow(MainOptions options, UiInvoker& ui, Prompter& prompter, DialogRunner& dialogs);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Attaches the view; it is shown the current state at once. May be null.
  void SetView(MainView* view);
  // The desktop's printers and progress boxes (null: no printing, exports without a
  // progress box).
  void SetDocumentOutput(DocumentOutput* output) { m_output = output; }

  // Start-up after the window is built: settings, serial auto-open, New, last project.
  void StartUp();

  // Every menu command and button, by command id. Unknown ids do nothing.
  void OnCommand(int id);
  // A key pressed in the window (examined before its normal handling).
  void OnKey(Key key);
  // The user selected a row of the program list (-1: none).
  void OnSelectionChanged(int row);
  // A double-click in the program list: modify the selected entry.
  void OnListDoubleClicked();
  // A row dragged in the program list and dropped before row `before` (the row count:
  // at the end): the entry moves there.
  void OnRowDropped(int row, int before);
  // Exit, Esc and the close box: asks about unsaved changes, then shuts down. Returns
  // false when the user chose to stay.
  bool RequestClose();
  // The desktop session is ending: asks about unsaved changes. Returns false when the
  // user wants the logout cancelled. After true, closing asks no more until the next
  // change.
  bool OnSessionEnding();
  // The desktop session is ending and allows no question: unsaved work is put in the
  // recovery copy at once.
  void OnSessionEndingWithoutQuestion();
  // Closes the window: stops every worker thread, then asks the view to close.
  void Shutdown();
  // The view's timer, a few times a second: the status line, the no-answer timeout, the
  // recovery copy and a look at the project file on disk.
  void OnTimer();
  // The find bar: Ctrl+F opens it (kCmdFind), F3 / Shift+F3 and Enter in its field find
  // the next or previous row, Esc or its close button closes it.
  void OnFindTextEdited(const std::string& text);
  void OnFind(bool forward);
  void OnFindClose();

  // Reads the project file in the given mode; used by Open, the imports and start-up.
  // A file read becomes the save target (an import's as a step that undo takes back); a
  // file refused leaves the save target as it was.
  bool ReadProjectFile(const std::string& path, PlaceMode mode);

  // Opens the serial link on COM(index + 1) and tells the user with the texts of the
  // caller: at start-up ("COM%d已打开"/"串口打开失败") or from the link settings
  // ("串口已打开~~~~"/"串口未连接！"). Returns whether the port opened.
  enum class OpenCaller { StartUp, LinkSettings };
  bool OpenSerialLink(int port_index, OpenCaller caller);

  // The parts, for the view and for tests.
  const ProjectDocument& Document() const { return m_document; }
  const SettingsStore& Settings() const { return m_settings; }
  InstructionList& Clipboard() { return m_clipboard; }
  // The rows of the program list, rendered on request.
  const ProgramListing& Rows() const { return m_listing; }
  // The whole listing at once (tests, screenshots).
  Listing GetListing() const;
  bool IsShutDown() const { return m_shut_down; }
  const FindState& Find() const { return m_find.State(); }
  int SelectedRow() const { return m_selected; }
  // The window's title: the banner and the file a save writes.
  std::string Title() const;
  int ProgressLow() const { return m_progress_low; }
  int ProgressHigh() const { return m_progress_high; }
  int ProgressPos() const { return m_progress_pos; }
  ModuleSession& Session() { return m_session; }
  ModuleLink& Link() { return m_link; }
  Edition GetEditionValue() const { return m_options.edition; }
  SerialPort& Serial();
  LanLink* Lan();
  LinkSupervisor& Supervisor() { return *m_supervisor; }
  // The recovery copy's keeper; null when no copies are kept.
  RecoveryKeeper* Recovery() { return m_recovery.get(); }
  // The window as the module session sees it (tests drive reads through it).
  ModuleHost& Host() { return *this; }

 private:
  // ModuleHost.
  InstructionList& Program() override { return m_document.Program(); }
  PacketTable& Packets() override { return m_document.Packets(); }
  void ProgramChanged() override;
  void ProgramReadStarted() override;
  void ProgramEntryRead(const Instruction& entry) override;
  void ProgramReadFinished() override;
  void ProgramReadAbandoned() override;
  void PacketReadStarted() override;
  void PacketRead(std::size_t slot, const DataPacket& packet) override;
  void PacketReadFinished() override;
  void PacketReadAbandoned() override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  void OperationEnded(const Outcome& outcome) override;
  Edition GetEdition() const override { return m_options.edition; }
  std::int64_t NowUtc() override { return m_options.clock(); }
  void CompareFinished(const ModuleComparison& comparison) override;
  void TransferRunningChanged(bool running) override;

  // DocumentListener: the listing and the view follow the program.
  void EntriesInserted(std::size_t index, std::size_t count) override;
  void EntriesRemoved(std::size_t index, std::size_t count) override;
  void EntriesChanged(std::size_t index, std::size_t count) override;
  void EntryMoved(std::size_t from, std::size_t to) override;
  void ProgramReplaced() override;
  void SaveTargetChanged() override;

  // The commands (reached through OnCommand and OnKey).
  void OnNew();
  void OnOpen();
  void OnSave();
  void OnSaveAs();
  void OnImport(PlaceMode mode);
  void OnAdd();
  void OnAddBefore();
  void OnAddAfter();
  void OnModify();
  void OnDelete();
  void OnDeleteAll();
  void OnAppendCopy();
  void OnClearAndCopy();
  void OnClearBuffer();
  void OnPasteEnd();
  void OnPasteSelection();
  void OnLinkSettings();
  void OnEditPackets();
  void OnSetAddress();
  void OnExport();  // MainWindowExport.cpp
  bool ExportTo(const ExportChoices& choices, const std::string& path);
  void OnPrint(bool preview);
  ExportSource ExportSourceNow() const;
  void OnUndo();
  void OnRedo();
  void OnMoveUp();
  void OnMoveDown();
  void OnOpenRecent(std::size_t index);
  void OnFindOpen();
  void OnToggleVerify();
  // 设置 ▸ 语言 / Language: "zh", "en", "" (the system's); counts from the next start.
  void OnChooseLanguage(const std::string& language);
  void ShowLanguageChoice();

  void Select(int row);
  void ShowEditState();
  void ShowRowsChanged(const RowSpan& changed);
  // Writes the project to `path` exactly; it becomes the save target.
  bool WriteProject(const std::string& path);
  void LookAtSaveTarget();
  bool Save();
  // Before unsaved work is left: asks whether to save it. Returns true to go on; a read
  // from the module still running then ends.
  bool ConfirmDiscard();
  bool AskAboutUnsavedWork();
  // Before the window closes or its program is replaced while a transfer runs: asks
  // whether to stop it, and stops it. Returns true to go on.
  bool ConfirmStopTransfer();
  // Closes the question of ConfirmStopTransfer when the transfer it asks about has ended.
  void TakeBackStopQuestion();
  // Before a command talks to the module over a LAN link that is not connected:
  // connects as the link settings say, or tells the user it is not connected.
  bool EnsureConnected();
  void RunModuleCommand(const std::function<void()>& command);
  void RunConfirmed(Operation operation, void (ModuleSession::*start)());
  void OpenProject(const std::string& path);
  void TellUnreadable(const ProjectReadResult& result);
  // The project joins the recent projects (in memory and in the menu).
  void RememberRecent(const std::string& path);
  // Edits: carries out `step` in the document, records it, selects its row and shows
  // the edit state. Returns the step's id (0: the step was empty and nothing happened).
  std::uint64_t Commit(EditStep step);
  void MoveSelected(int delta);
  // Ends a read from the module into the program or the packets that is still running
  // (nothing read is kept). Returns whether one ran.
  bool StopWindowRead();

  // The recovery copy (MainWindowRecovery.cpp).
  void KeepRecoveryCopy();
  void DiscardRecoveryCopy();
  void EndRecovery();
  void OfferRecovery();
  // Opens the copy's work as unsaved changes to its project (`keep_project`) or as
  // untitled work; the copy becomes this window's.
  void RestoreRecoveryCopy(LeftCopy& left, bool keep_project);
  void OnRecoveryCopies();

  // The link's settings as they stand now, for the next WriteSettings.
  void KeepLinkSettings(AppSettings values);
  // Writes the settings this user action changed, in one save of the file.
  void WriteSettings();
  void OnModuleBytes(const std::uint8_t* bytes, std::size_t n, int source);
  void OnSerialLost();
  void OnLanLost(int error);
  std::optional<Instruction> RunEditor(const Instruction& start);
  void AddNextToSelection(bool before);
  const char* Caption() const { return AppTitle(m_options.edition); }

  MainOptions m_options;
  UiInvoker& m_ui;
  Prompter& m_prompter;
  DialogRunner& m_dialogs;
  MainView* m_view = nullptr;
  DocumentOutput* m_output = nullptr;

  ProjectDocument m_document;
  SettingsStore m_settings;
  InstructionList m_clipboard;
  ModuleLink m_link;
  ModuleSession m_session;
  std::unique_ptr<SerialPort> m_serial;
  std::unique_ptr<LanLink> m_lan;
  std::unique_ptr<LinkSupervisor> m_supervisor;

  ProgramListing m_listing;
  std::string m_address_label;
  int m_selected = -1;
  FindBar m_find;
  std::unique_ptr<RecoveryKeeper> m_recovery;
  bool m_recovery_failure_shown = false;
  // The open question whether to stop the transfer (ConfirmStopTransfer).
  std::shared_ptr<BoxDismissal> m_stop_question;
  // Work posted to the UI thread checks that the window still exists.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  int m_progress_low = 0, m_progress_high = 50, m_progress_pos = 0;
  bool m_settings_write_failure_shown = false;
  bool m_shut_down = false;
};

}  // namespace iom
