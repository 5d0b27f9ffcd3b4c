#pragma once
// Logic of the packet list dialog: edits packets 1 to 32 of the table and starts the
// packet list transfers.
#include "app/DialogRunner.h"
#include "editions/Edition.h"
#include "link/ModuleHost.h"
#include "platform/Prompter.h"
#include "tools/DataPacket.h"

namespace iom {

class ModuleSession;

class PacketListDialog : public ReportReceiver {
 public:
  PacketListDialog(Edition edition, PacketTable& packets, ModuleSession& session, DialogRunner& dialogs,
                   Prompter& prompter);

  void OnModuleReport(std::uint32_t first, std::uint32_t second) override;

 private:
  Edition m_edition;
  PacketTable& m_packets;
  ModuleSession& m_session;
  DialogRunner& m_dialogs;
  Prompter& m_prompter;
};

}  // namespace iom
