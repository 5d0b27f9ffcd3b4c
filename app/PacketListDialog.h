// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Logic of the packet list dialog: lists packets 1 to 32 of the table, edits one as hex
// text or as a string within the 50-byte limit, and starts the packet list transfers.
#include <functional>
#include <string>
#include <vector>

#include "app/DialogRunner.h"
#include "editions/Edition.h"
#include "link/ModuleHost.h"
#include "platform/Prompter.h"
#include "tools/DataPacket.h"
#include "platform/Translate.h"

namespace iom {

class ModuleSession;

class PacketListDialog : public ReportReceiver {
 public:
  static constexpr const char* kCaption = N_("数据包列表：");
  static constexpr const char* kTooLong = N_("保存数据失败，数据不能超过50个字节！");

  PacketListDialog(Edition edition, PacketTable& packets, ModuleSession& session, DialogRunner& dialogs,
                   Prompter& prompter);
  ~PacketListDialog() override;

  // What the controls show; the view renders it after every event.
  struct Controls {
    std::vector<std::string> rows;  // packets 1 to 32
    int selected = -1;
    std::string edit_text;  // the packet text box
    bool hex_checked = false;
    bool closed = false;  // "退出" closes the dialog
  };
  const Controls& State() const { return m_controls; }
  // Called when State() changed without an action of the user: the rows were rebuilt at
  // the end of a read from the module. (After the user's own actions the view renders.)
  void SetChangedCallback(std::function<void()> callback) { m_changed = std::move(callback); }
  // Called after "确认编辑" stored a packet, with its slot and what the slot held before.
  void SetStoredCallback(std::function<void(int slot, const DataPacket& before)> callback) {
    m_stored = std::move(callback);
  }

  // Opening, "刷新", and the end of a read from the module: rebuild the rows.
  void Refresh();
  // The user selected a row: its packet is shown for editing.
  void OnSelectionChanged(int row);
  // The user changed the packet text (hex text is checked as it is typed). Line breaks
  // become CR LF, whatever the text box gave.
  void OnTextEdited(const std::string& text);
  // The user clicked "16进制": only the interpretation changes, never the text.
  void OnHexClicked(bool checked);
  // "确认编辑": stores the packet in the selected slot within the 50-byte limit.
  void OnConfirm();
  // "向导": appends a generated relay command to the packet text.
  void OnWizard();
  // "写入到模块" and "从模块读取".
  void OnWriteToModule();
  void OnReadFromModule();
  // "退出".
  void OnExit() { m_controls.closed = true; }

  // The end of a packet list read this dialog started.
  void OnModuleReport(std::uint32_t first, std::uint32_t second) override;

 private:
  Edition m_edition;
  PacketTable& m_packets;
  ModuleSession& m_session;
  DialogRunner& m_dialogs;
  Prompter& m_prompter;
  Controls m_controls;
  // The packet text and hex flag as last read from the controls.
  std::string m_packet_text;
  int m_hex_flag = 0;
  std::function<void()> m_changed;
  std::function<void(int, const DataPacket&)> m_stored;
};

}  // namespace iom
