// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Records remote report requests and holds the report window slot, as the module
// session does, for the editor's tests.
#include <cstdint>
#include <vector>

#include "link/ModuleHost.h"

namespace iom::test {

class FakeRemotes : public RemoteReportService {
 public:
  void RequestRemoteReport(RemoteKind kind, ReportReceiver* window) override {
    requests.push_back(kind);
    m_window = window;
  }
  void SetReportWindow(ReportReceiver* window) override { m_window = window; }
  ReportReceiver* ReportWindow() const override { return m_window; }
  // A report reaches only the window in the slot.
  void Deliver(std::uint32_t parameter, std::uint32_t code) {
    if (m_window != nullptr) m_window->OnModuleReport(parameter, code);
  }

  std::vector<RemoteKind> requests;
  ReportReceiver* m_window = nullptr;
};

}  // namespace iom::test
