// The session's frame senders and the entry points for received bytes.
#include "link/Frame.h"
#include "link/FrameTrace.h"
#include "link/ModuleSession.h"

namespace iom {

ModuleSession::ModuleSession(ModuleHost& host, ModuleLink& link)
    : m_host(host), m_link(link), m_written(std::make_shared<const OutgoingProgram>()) {
  m_link.SetBeforeSend([this] {
    if (m_trace != nullptr) {
      // The answer being gathered will never complete: the trace says so.
      FlushNoise();
      const auto gathered = m_assembler.Gathered();
      if (m_assembler.LastEvent() == ResponseAssembler::Event::Stored && !gathered.empty())
        m_trace->RecordIncomplete(gathered.data(), gathered.size(), static_cast<std::size_t>(m_assembler.ExpectedLength()));
    }
    m_assembler.Restart();
    ++m_frames_sent;
  });
}

ModuleSession::~ModuleSession() {
  m_link.SetBeforeSend(nullptr);
  m_link.SetTrace(nullptr);
}

void ModuleSession::OnModuleByte(std::uint8_t b, int /*source*/) {
  const auto frame = m_assembler.Feed(b, m_link.m_target_address);
  if (m_trace != nullptr) {
    TraceReceived(b);
    if (!frame.empty()) m_trace->RecordReceived(frame.data(), frame.size(), true);
  }
  if (!frame.empty()) DispatchFrame(frame.data(), frame.size());
}

void ModuleSession::OnModuleBytes(const std::uint8_t* bytes, std::size_t n, int source) {
  for (std::size_t i = 0; i < n; ++i) OnModuleByte(bytes[i], source);
  FlushNoise();
}

void ModuleSession::OnLanBytes(const std::uint8_t* bytes, std::size_t n) {
  // The link mode is read byte by byte: a message box shown for one byte may end with
  // the serial link chosen, and then the rest of the burst is dropped.
  for (std::size_t i = 0; i < n; ++i) {
    if (m_link.SerialChosen()) return;
    OnModuleByte(bytes[i], kLinkLan);
  }
}

ByteSink ModuleSession::LanSink() {
  return [this](const std::uint8_t* bytes, std::size_t n, int /*source*/) { OnLanBytes(bytes, n); };
}

void ModuleSession::ForgetWindow(ReportReceiver* window) {
  if (window == nullptr) return;
  if (m_report_window == window) m_report_window = nullptr;
  if (m_packet_list_window == window) m_packet_list_window = nullptr;
}

void ModuleSession::SendReadRecord(std::uint16_t record) {
  m_link.SendFrame(BuildRequestFrame(m_link.m_target_address, kLetterReadRecord, record));
}

void ModuleSession::SendReadPacket(std::uint16_t packet) {
  m_link.SendFrame(BuildRequestFrame(m_link.m_target_address, kLetterReadPacket, packet));
}

void ModuleSession::SendQuery(std::uint16_t kind) {
  m_link.SendFrame(BuildRequestFrame(m_link.m_target_address, kLetterQuery, kind));
}

void ModuleSession::SendWriteRecord(std::uint16_t record, const std::uint8_t* data, std::size_t n) {
  m_link.SendFrame(BuildDataFrame(m_link.m_target_address, kLetterWriteRecord, record, data, n));
}

void ModuleSession::SendWritePacket(std::uint16_t packet, const std::uint8_t* data, std::size_t n) {
  m_link.SendFrame(BuildDataFrame(m_link.m_target_address, kLetterWritePacket, packet, data, n));
}

void ModuleSession::SendSetClock(std::uint16_t index, const std::uint8_t* data, std::size_t n) {
  m_link.SendFrame(BuildDataFrame(m_link.m_target_address, kLetterSetClock, index, data, n));
}

}  // namespace iom
