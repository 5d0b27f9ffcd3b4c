// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/LinkFakes.h"

#include <algorithm>

#include "model/Bytes.h"

namespace iom::test {

namespace {

// Plays a module and its serial and LAN connections in memory, so that a session can be tested
// without a device. A sent frame is recorded, applied to the module's stored state and then
// answered; answers wait in the transport until Pump feeds them back, which lets a test act
// between a request and its reply. Both transports of the rig share one module, so what is written
// over one can be read over the other. The remaining helpers build instructions, their byte images
// and reply frames.
std::uint16_t IndexOf(const Bytes& frame) { return static_cast<std::uint16_t>(frame[2] << 8 | frame[3]); }

// Byte 6 gives the length and the data starts at byte 7, so a length of 3 takes bytes 7 to 9. The
// length is believed as it stands; Apply checks the CRC first.
Bytes DataOf(const Bytes& frame) {
  return Bytes(frame.begin() + 7, frame.begin() + 7 + frame[6]);
}

}  // namespace

// An empty result means silence: the frame was too short, for another address or had a bad CRC.
// Nothing is stored here; that is Apply's part.
Bytes FakeModule::Answer(const Bytes& frame) const {
  if (frame.size() < kRequestFrameSize || frame[0] != address || !HasGoodCrc(frame.data(), frame.size())) return {};
  const std::uint8_t letter = frame[1];
  const std::uint16_t index = IndexOf(frame);
  if (IsDataLetter(letter)) return echo_acks ? EchoAck(address, letter, index, frame[6]) : Ack(address, letter);
  if (letter == kLetterReadRecord) {
    // A reply has a fixed length: a shorter record is filled up with zeros, a longer one is cut,
    // and an unknown one reads as all zeros.
    Bytes data(kReadRecordLength, 0);
    if (auto it = records.find(index); it != records.end()) {
      std::copy_n(it->second.begin(), std::min(it->second.size(), data.size()), data.begin());
    }
    return Response(address, letter, data);
  }
  if (letter == kLetterReadPacket) {
    auto it = packets.find(index);
    return Response(address, letter, it != packets.end() ? it->second : Bytes{2, 0});
  }
  // Any other letter is treated as a query: the clock takes four bytes, any other index gives
  // eight, the parameter before the code.
  Bytes data(index == kQueryClock ? 4 : 8, 0);
  if (index == kQueryClock) {
    WriteU32BE(data.data(), clock);
  } else {
    WriteU32BE(data.data(), remote_parameter);
    WriteU32BE(data.data() + 4, remote_code);
  }
  return Response(address, letter, data);
}

void FakeModule::Apply(const Bytes& frame) {
  if (frame.size() < kDataFrameOverhead || frame[0] != address || !HasGoodCrc(frame.data(), frame.size())) return;
  switch (frame[1]) {
    case kLetterWriteRecord: {
      Bytes& stored = records[IndexOf(frame)] = DataOf(frame);
      // Raises one stored byte by one, so the record read back differs from the one written. An
      // offset past the end changes nothing.
      if (auto it = altered_records.find(IndexOf(frame)); it != altered_records.end() && it->second < stored.size())
        ++stored[it->second];
      break;
    }
    case kLetterWritePacket:
      packets[IndexOf(frame)] = DataOf(frame);
      break;
    case kLetterSetClock:
      clock = ReadU32BE(frame.data() + 7);
      break;
    default:
      break;
  }
}

void FakeTransport::Send(const std::uint8_t* bytes, std::size_t n) {
  frames.emplace_back(bytes, bytes + n);
  if (module == nullptr) return;
  module->Apply(frames.back());
  Bytes answer = module->Answer(frames.back());
  // Runs before the check for silence, so it can change an answer, clear it to lose it, or supply
  // one where the module gave none.
  if (tamper) tamper(frames.back(), answer);
  if (answer.empty()) return;
  // The count is of extra copies: 2 queues three answers in all.
  for (int extra = repeats ? repeats(frames.back()) : 0; extra > 0; --extra) answers.push_back(answer);
  answers.push_back(std::move(answer));
}

SessionRig::SessionRig(Edition edition) : host(edition), link(edition), session(host, link) {
  // The rig plays the window: what the link meets is shown as the window shows it.
  link.SetOnFailure([this](const Outcome& outcome) { ShowOutcome(host.prompter, outcome); });
  serial.module = &module;
  lan.module = &module;
  link.SetSerial(&serial);
  link.SetLan(&lan);
}

int SessionRig::Pump() {
  int delivered = 0;
  for (FakeTransport* t : {&serial, &lan}) {
    // Runs until the queue is empty, so answers added while one is being fed are delivered in the
    // same call.
    while (!t->answers.empty()) {
      const Bytes answer = std::move(t->answers.front());
      t->answers.pop_front();
      Feed(answer);
      ++delivered;
    }
  }
  return delivered;
}

// `body` must fit in m_body, as the copy does not check; bytes after it keep their default values.
Instruction MakeEntry(int is_action, const Bytes& body) {
  Instruction e;
  e.m_is_action = static_cast<std::uint8_t>(is_action);
  std::copy(body.begin(), body.end(), e.m_body.begin());
  return e;
}

Instruction MakeTextEntry(std::uint8_t n) {
  Instruction e = MakeEntry(1, {10, 1, 1, n});
  // The letters start again after z, so 28 characters end in "ab".
  for (int i = 0; i < n; ++i) e.m_body[kBodyRunData + i] = static_cast<std::uint8_t>('a' + i % 26);
  return e;
}

Bytes ImageOf(const Instruction& entry, Edition edition) {
  Bytes image;
  for (int j = 0; j < entry.ImageLength(edition); ++j) {
    image.push_back(entry.ImageByte(static_cast<std::uint8_t>(j), edition));
  }
  return image;
}

Bytes Response(std::uint8_t address, std::uint8_t letter, const Bytes& data) {
  return BuildReadResponse(address, letter, data.data(), data.size());
}

Bytes Ack(std::uint8_t address, std::uint8_t letter) {
  const std::uint8_t extra[4] = {0, 0, 0, 0};
  return BuildAck(address, letter, extra);
}

Bytes EchoAck(std::uint8_t address, std::uint8_t letter, std::uint16_t index, std::uint16_t length) {
  // High byte first: index 0x0102 with length 14 gives 01 02 00 0E.
  const std::uint8_t extra[4] = {static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index),
                                 static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  return BuildAck(address, letter, extra);
}

}  // namespace iom::test
