// SPDX-License-Identifier: GPL-3.0-or-later
// The session's frame senders and the entry points for received bytes.
#include "link/Frame.h"
#include "link/FrameTrace.h"
#include "link/ModuleSession.h"

namespace iom {

ModuleSession::ModuleSession(ModuleHost& host, ModuleLink& link)
    : m_host(host), m_link(link) {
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

void ModuleSession::OnModuleByte(std::uint8_t b, int /*source*/) { FeedByte(b, BurstStart()); }

std::uint64_t ModuleSession::BurstStart() const { return m_frames_sent - (m_link.SendPending() ? 1 : 0); }

// `sent_before`: see BurstStart. An answer is judged by the burst its first byte came in:
// the module begins to answer a request only once it has it.
void ModuleSession::FeedByte(std::uint8_t b, std::uint64_t sent_before) {
  const auto frame = m_assembler.Feed(b, m_link.m_target_address);
  if (m_assembler.LastEvent() == ResponseAssembler::Event::Stored && m_assembler.Position() == 1)
    m_sent_before_frame = sent_before;
  const bool answer = !frame.empty() && TakeAnswer(frame);
  if (!frame.empty() && !answer) {
    ++m_late_answers;
    const std::uint8_t letter = frame[1];
    if ((m_read.program && letter == kLetterReadRecord) || (m_read.packets && letter == kLetterReadPacket))
      ++m_read.strays;
  }
  if (m_trace != nullptr) {
    TraceReceived(b);
    if (!frame.empty()) m_trace->RecordReceived(frame.data(), frame.size(), true, !answer);
  }
  if (answer) DispatchFrame(frame.data(), frame.size());
}

// One request waits for one answer. Since a request can be given up, the answer to an
// earlier one (or an answer given twice) may still come; taken for the answer to the
// newest request it would move a transfer on by a frame that was never answered. So an
// answer counts only when it came after the request went out on the line, when its
// letter is that of the request and, for a module that repeats the index and length in
// its acknowledgements, when those are the request's too; anything else is left aside.
// A read answer that came later carries nothing more to tell it by: a read tells its
// answers from repeats by the request that closes it (CloseRead).
bool ModuleSession::TakeAnswer(std::span<const std::uint8_t> frame) {
  if (!m_awaited || frame.size() < 2 || frame[1] != m_awaited->letter) return false;
  // Received before the request went out: an answer given twice, or a late one.
  if (m_awaited->sent > m_sent_before_frame) return false;
  // The read's closing query is answered with the clock: a remote report the module
  // sends when a key is pressed (for a question given up) is not its answer.
  if (m_read.sentinel && (frame.size() < 3 || frame[2] != kClockBytes)) return false;
  if (IsDataLetter(frame[1]) && frame.size() == kAckFrameSize) {
    const auto index = static_cast<std::uint16_t>(frame[2] << 8 | frame[3]);
    const auto length = static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
    if (!AckMayAnswer(m_link.m_target_address, index, length)) {
      m_ack_refused = true;
      return false;
    }
  }
  m_awaited.reset();
  return true;
}

// A module is taken to echo only after kEchoesToTrust acknowledgements in a row did;
// until then an acknowledgement that names another frame is taken all the same and
// starts the count again.
bool ModuleSession::AckMayAnswer(std::uint8_t address, std::uint16_t index, std::uint16_t length) {
  std::uint8_t& echoes = m_echoes[address];
  if (index == m_awaited->index && length == m_awaited->length) {
    if (echoes < kEchoesToTrust) ++echoes;
    return true;
  }
  if (echoes >= kEchoesToTrust) return false;
  echoes = 0;
  return true;
}

void ModuleSession::Send(const std::vector<std::uint8_t>& frame) {
  m_awaited = AwaitedRequest{frame[1], static_cast<std::uint16_t>(frame[2] << 8 | frame[3]),
                             static_cast<std::uint16_t>(frame[4] << 8 | frame[5])};
  m_ack_refused = false;
  m_link.SendFrame(frame);
  m_awaited->sent = m_frames_sent;
  NoteTransferState();
}

void ModuleSession::OnModuleBytes(const std::uint8_t* bytes, std::size_t n, int /*source*/) {
  const std::uint64_t sent_before = BurstStart();
  for (std::size_t i = 0; i < n; ++i) FeedByte(bytes[i], sent_before);
  FlushNoise();
}

void ModuleSession::OnLanBytes(const std::uint8_t* bytes, std::size_t n) {
  // The link mode is read byte by byte: a message box shown for one byte may end with
  // the serial link chosen, and then the rest of the burst is dropped.
  const std::uint64_t sent_before = BurstStart();
  for (std::size_t i = 0; i < n; ++i) {
    if (m_link.SerialChosen()) return;
    FeedByte(bytes[i], sent_before);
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
  Send(BuildRequestFrame(m_link.m_target_address, kLetterReadRecord, record));
}

void ModuleSession::SendReadPacket(std::uint16_t packet) {
  Send(BuildRequestFrame(m_link.m_target_address, kLetterReadPacket, packet));
}

void ModuleSession::SendQuery(std::uint16_t kind) {
  Send(BuildRequestFrame(m_link.m_target_address, kLetterQuery, kind));
}

void ModuleSession::SendWriteRecord(std::uint16_t record, const std::uint8_t* data, std::size_t n) {
  Send(BuildDataFrame(m_link.m_target_address, kLetterWriteRecord, record, data, n));
}

void ModuleSession::SendWritePacket(std::uint16_t packet, const std::uint8_t* data, std::size_t n) {
  Send(BuildDataFrame(m_link.m_target_address, kLetterWritePacket, packet, data, n));
}

void ModuleSession::SendSetClock(std::uint16_t index, const std::uint8_t* data, std::size_t n) {
  Send(BuildDataFrame(m_link.m_target_address, kLetterSetClock, index, data, n));
}

}  // namespace iom
