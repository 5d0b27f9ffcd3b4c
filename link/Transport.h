// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the frame senders need of a transport: whether it can take a frame now, and
// sending one. The serial port and the LAN link each implement it.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace iom {

class FrameTransport {
 public:
  virtual ~FrameTransport() = default;
  virtual bool IsOpen() const = 0;
  // Sends one whole frame. Does not wait for an answer.
  virtual void Send(const std::uint8_t* bytes, std::size_t n) = 0;
  // The last frame sent has not gone out on the line yet (a transport that writes from
  // a thread of its own): nothing received until it has can be its answer.
  virtual bool SendPending() const { return false; }
};

// Called on the UI thread with a burst of received bytes, in arrival order.
// `source` is the serial port number, or 1 for the LAN link.
using ByteSink = std::function<void(const std::uint8_t* bytes, std::size_t n, int source)>;

}  // namespace iom
