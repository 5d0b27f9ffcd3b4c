// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user of the window's benchmarks: answers every question so that the work goes
// on (是, 不保存, 以后再说) and opens the path it is given.
#include <optional>
#include <string>

#include "platform/Prompter.h"

namespace iom::bench {

class BenchPrompter : public Prompter {
 public:
  MsgAnswer Show(const MessageSpec& box) override {
    if (box.buttons == MsgButtons::YesNo) return MsgAnswer::Yes;
    if (box.buttons == MsgButtons::SaveDiscardCancel) return MsgAnswer::Discard;
    if (box.buttons == MsgButtons::RestoreDiscardLater) return MsgAnswer::Later;
    return MsgAnswer::Ok;
  }
  std::optional<std::string> AskOpenPath() override { return open_path; }
  std::optional<std::string> AskSavePath() override { return std::nullopt; }
  std::optional<std::string> open_path;
};

}  // namespace iom::bench
