// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's recovery copy of unsaved work: kept on the timer and when the
// window must go without asking, deleted with a save or the answer 不保存, and offered
// at start-up when an earlier window left one (see RecoveryKeeper, RecoveryStore).
#include <ctime>

#include "app/MainWindow.h"
#include "app/ProjectFile.h"
#include "platform/Translate.h"

namespace iom {
namespace {

constexpr const char* kRecoveryQuestionLead = N_("发现未保存的修改（");
constexpr const char* kRecoveryQuestionTail = N_("）。是否恢复？");
constexpr const char* kUntitled = N_("未命名工程");
constexpr const char* kCopyFailed = N_("恢复副本无法保存：\n");

// The time of a copy as the user reads it: local time, to the minute.
std::string LocalTimeText(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return std::to_string(seconds);
  char text[32];
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) > 0 ? text : std::to_string(seconds);
}

}  // namespace

void MainWindow::KeepRecoveryCopy() {
  if (!m_recovery) return;
  m_recovery->Tick(m_document.IsModified(), m_document.History().Revision(), [this] { return m_document.Snapshot(); });
  std::optional<std::string> failure = m_recovery->TakeFailure();
  if (!failure || m_recovery_failure_shown) return;
  m_recovery_failure_shown = true;
  // Told outside the timer's turn, as other boxes of the timer are.
  m_ui.Post([this, alive = std::weak_ptr<bool>(m_alive), text = Tr(kCopyFailed) + *failure] {
    const auto still = alive.lock();
    if (still && *still) m_prompter.Message(text, Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
  });
}

void MainWindow::OnSessionEndingWithoutQuestion() {
  if (m_recovery) {
    m_recovery->KeepNow(m_document.IsModified(), m_document.History().Revision(),
                        [this] { return m_document.Snapshot(); });
  }
}

// The window goes: unsaved work that the user neither saved nor gave up stays in its
// copy, made now; otherwise the copy goes.
void MainWindow::EndRecovery() {
  if (!m_recovery) return;
  if (m_document.IsModified() && !m_document.WorkGivenUp()) {
    m_recovery->KeepNow(true, m_document.History().Revision(), [this] { return m_document.Snapshot(); });
  } else {
    m_recovery->Discard();
    m_recovery->Flush();
  }
}

void MainWindow::DiscardRecoveryCopy() {
  if (m_recovery) m_recovery->Discard();
}

// Each copy left by a window that ended without saving, newer than its project, is
// offered: 恢复 opens it as modified work (the same file, or untitled), 放弃 deletes it,
// 以后再说 leaves it for the next start. One window holds one project, so the offers
// end with the first copy restored.
void MainWindow::OfferRecovery() {
  if (!m_recovery) return;
  for (LeftCopy& left : FindLeftCopies(m_recovery->Folder())) {
    if (!NewerThanProject(left.info)) continue;
    MessageSpec question;
    question.text = Tr(kRecoveryQuestionLead) + LocalTimeText(left.info.saved) + Tr(kRecoveryQuestionTail);
    question.caption = Caption();
    question.buttons = MsgButtons::RestoreDiscardLater;
    question.icon = MsgIcon::Question;
    question.detail = left.info.project.empty() ? Tr(kUntitled) : left.info.project;
    const MsgAnswer answer = m_prompter.Show(question);
    if (answer == MsgAnswer::Discard) left.copy->Remove();
    if (answer == MsgAnswer::Restore && RestoreRecoveryCopy(left)) return;
  }
}

bool MainWindow::RestoreRecoveryCopy(LeftCopy& left) {
  InstructionList program;
  auto packets = std::make_unique<PacketTable>();
  if (!ReadProject(left.copy->CopyPath(), PlaceMode::Replace, -1, program, *packets, m_options.edition).ok) {
    // A damaged copy is kept: nothing is deleted that might still be read.
    m_prompter.Message(Tr(kFileErrorText), Tr(kNoticeCaption), MsgButtons::Ok, MsgIcon::Warning);
    return false;
  }
  m_document.Restore(std::move(program), *packets, left.info.project);
  ShowEditState();
  m_recovery->Adopt(std::move(left.copy), m_document.History().Revision());
  return true;
}

}  // namespace iom
