#pragma once
// The main window's logic: owns the program, the clipboard buffer, the packet table,
// the link to the module with its session, the settings and the project path, and
// runs every command of the menu, the buttons and the keys. Toolkit-free: the view
// (MainView) renders what it is told, dialogs open through a DialogRunner and boxes
// through a Prompter, so every rule here is tested without a display.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/Com_Dlg.h"
#include "app/CommandIds.h"
#include "app/DialogRunner.h"
#include "app/MainView.h"
#include "app/ProjectFile.h"
#include "editions/Edition.h"
#include "link/ModuleHost.h"
#include "link/ModuleLink.h"
#include "link/ModuleSession.h"
#include "model/InstructionList.h"
#include "model/Listing.h"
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
  // The directory that is current at start-up: the settings file lives there.
  std::string startup_directory = ".";
  // Start-up defaults of the LAN link (iomconf --lan HOST:PORT); nothing is connected.
  std::optional<std::string> lan_address;
  std::optional<int> tcp_port;
  ClockFn clock = SystemClock();
};

enum class Key { Delete, CtrlX, CtrlC, CtrlV, Enter, Escape, Other };

class MainDialog : public ModuleHost {
 public:
  MainDialog(MainOptions options, UiInvoker& ui, Prompter& prompter, DialogRunner& dialogs);
  ~MainDialog() override;
  MainDialog(const MainDialog&) = delete;
  MainDialog& operator=(const MainDialog&) = delete;

  // Attaches the view; it is shown the current state at once. May be null.
  void SetView(MainView* view);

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
  // Closes the window: stops every worker thread, then asks the view to close.
  void Shutdown();
  // The view's timer, a few times a second: the status line and the no-answer timeout.
  void OnTimer();

  // Individual commands (also reachable through OnCommand).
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

  // Reads the project file in the given mode; used by Open, the imports and start-up.
  bool ReadProjectFile(const std::string& path, PlaceMode mode);

  // Opens the serial link on COM(index + 1) and tells the user with the texts of the
  // caller: at start-up ("COM%d已打开"/"串口打开失败") or from the link settings
  // ("串口已打开~~~~"/"串口未连接！"). Returns whether the port opened.
  enum class OpenCaller { StartUp, LinkSettings };
  bool OpenSerialLink(int port_index, OpenCaller caller);

  // State, for the view and for tests.
  const InstructionList& GetProgram() const { return m_program; }
  InstructionList& Clipboard() { return m_clipboard; }
  const Listing& GetListing() const { return m_listing; }
  int SelectedRow() const { return m_selected; }
  const std::string& Title() const { return m_title; }
  const std::string& ProjectPath() const { return m_project_path; }
  const std::string& SettingsFilePath() const { return m_settings_path; }
  const AppSettings& Settings() const { return m_settings; }
  int ProgressLow() const { return m_progress_low; }
  int ProgressHigh() const { return m_progress_high; }
  int ProgressPos() const { return m_progress_pos; }
  ModuleSession& Session() { return m_session; }
  ModuleLink& Link() { return m_link; }
  Edition GetEditionValue() const { return m_options.edition; }
  SerialPort& Serial();
  LanLink* Lan();
  LinkSupervisor& Supervisor() { return *m_supervisor; }

  // ModuleHost.
  InstructionList& Program() override { return m_program; }
  PacketTable& Packets() override { return *m_packets; }
  void ProgramChanged() override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int pos) override;
  Prompter& GetPrompter() override { return m_prompter; }
  Edition GetEdition() const override { return m_options.edition; }
  std::int64_t NowUtc() override { return m_options.clock(); }
  void CompareFinished(const ModuleComparison& comparison) override;

 private:
  void RenderListing();
  void Select(int row);
  void SetTitleFromPath();
  void WriteProject(const std::string& chosen_path);
  void SaveSettings();
  void OnModuleBytes(const std::uint8_t* bytes, std::size_t n, int source);
  void OnSerialLost();
  std::optional<Instruction> RunEditor(const Instruction& start);
  void AddNextToSelection(bool before);
  const char* Caption() const { return AppTitle(m_options.edition); }

  MainOptions m_options;
  UiInvoker& m_ui;
  Prompter& m_prompter;
  DialogRunner& m_dialogs;
  MainView* m_view = nullptr;

  InstructionList m_program;
  InstructionList m_clipboard;
  std::unique_ptr<PacketTable> m_packets;
  ModuleLink m_link;
  ModuleSession m_session;
  std::unique_ptr<SerialPort> m_serial;
  std::unique_ptr<LanLink> m_lan;
  AppSettings m_settings;
  std::unique_ptr<LinkSupervisor> m_supervisor;

  std::string m_settings_path;
  std::string m_project_path;
  std::string m_title;
  Listing m_listing;
  int m_selected = -1;
  int m_progress_low = 0, m_progress_high = 50, m_progress_pos = 0;
  bool m_settings_write_failure_shown = false;
  bool m_shut_down = false;
};

}  // namespace iom
