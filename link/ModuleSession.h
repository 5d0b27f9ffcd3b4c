#pragma once
// The configurator's side of a conversation with the module: the response assembler,
// the operation in progress and its position, and every operation that sends frames
// (program transfer, packet list transfer, clock, remote reports). Runs on the UI
// thread only; received bytes arrive through OnModuleBytes() from the link's worker
// thread by way of a hand-over.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/ModuleHost.h"
#include "link/ModuleLink.h"
#include "link/ResponseAssembler.h"

namespace iom {

enum class OperationState : std::uint8_t {
  Idle = 0,
  ReadProgram = 1,
  WriteProgram = 2,
  ReadPackets = 3,
  WritePackets = 4,
  ReadClock = 5,
  LearnWireless = 6,
  LearnInfrared = 7,
};

struct ProgramSummary {
  std::uint32_t size = 0;    // sum of the image lengths
  std::uint16_t crc = 0xFFFF;  // CRC-16/MODBUS of the images end to end
};

class ModuleSession : public RemoteReportService {
 public:
  ModuleSession(ModuleHost& host, ModuleLink& link);

  // Received bytes, in arrival order (source: serial port number or 1 for the LAN link).
  void OnModuleByte(std::uint8_t b, int source);
  void OnModuleBytes(const std::uint8_t* bytes, std::size_t n, int source);

  // One frame per letter, sent through the link's transport rule.
  void SendReadRecord(std::uint16_t record);
  void SendReadPacket(std::uint16_t packet);
  void SendQuery(std::uint16_t kind);
  void SendWriteRecord(std::uint16_t record, const std::uint8_t* data, std::size_t n);
  void SendWritePacket(std::uint16_t packet, const std::uint8_t* data, std::size_t n);
  void SendSetClock(std::uint16_t index, const std::uint8_t* data, std::size_t n);

  // Program transfer.
  void WriteAll();
  void ReadAll();
  void SendProgramRecord(std::uint32_t k);
  ProgramSummary ProgramImageSummary() const;

  // Module services.
  void CalibrateClock();
  void ReadModuleClock();
  void WritePacketList();
  // `window` is told when the read has ended (the packet list dialog); nullptr from the menu.
  void ReadPacketList(ReportReceiver* window);
  void SendPacket(int p);
  void RequestRemoteReport(RemoteKind kind, ReportReceiver* window) override;

  // The report window slot (the instruction editor that asked for a report).
  void SetReportWindow(ReportReceiver* window) override { m_report_window = window; }
  ReportReceiver* ReportWindow() const override { return m_report_window; }
  void SetPacketListWindow(ReportReceiver* window) { m_packet_list_window = window; }

  OperationState State() const { return m_state; }
  void SetState(OperationState state) { m_state = state; }
  std::uint32_t Position() const { return m_position; }
  ModuleLink& Link() { return m_link; }
  const ResponseAssembler& Assembler() const { return m_assembler; }

  // Counts good frames dispatched (for the CLI's and tests' waiting).
  std::uint64_t FramesDispatched() const { return m_frames_dispatched; }

 private:
  void DispatchFrame(const std::uint8_t* frame, std::size_t length);
  // ... implementation details

  ModuleHost& m_host;
  ModuleLink& m_link;
  ResponseAssembler m_assembler;
  OperationState m_state = OperationState::Idle;
  std::uint32_t m_position = 0;
  std::uint32_t m_record_count = 0;
  int m_header_format = 0;
  ReportReceiver* m_packet_list_window = nullptr;
  ReportReceiver* m_report_window = nullptr;
  std::uint64_t m_frames_dispatched = 0;
};

}  // namespace iom
