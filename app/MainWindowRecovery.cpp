// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's recovery copy of unsaved work: kept on the timer and when the
// window must go without asking, deleted with a save or the answer 不保存, offered at
// start-up when an earlier window left one, and listed in 文件 ▸ 恢复副本… (see
// RecoveryKeeper, RecoveryStore, RecoveryOffer).
#include <functional>
#include <set>

#include "app/MainWindow.h"
#include "app/RecoveryCopiesDialog.h"
#include "app/RecoveryOffer.h"
#include "platform/Format.h"
#include "platform/Translate.h"

namespace iom {
namespace {

constexpr const char* kCopyFailed = N_("恢复副本无法保存：\n");

// Copies that do not read whole are moved aside once: they are never offered again.
// When one cannot be moved, the reason joins `problem`.
void SetAside(LeftCopy& left) {
  std::string error;
  if (!left.copy->Quarantine(&error)) left.problem = Format(Tr("%s；无法移开：%s"), left.problem.c_str(), error.c_str());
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

// After the project that start-up opens: each copy left by a window that ended
// without saving, newer than its project and read whole, is offered: 恢复 opens it as
// modified work (the same file, or untitled), 放弃 deletes it, 以后再说 leaves it for
// the next start. One window holds one project, so the offers end with the first copy
// restored. A project named on the command line keeps the window: only its own copies
// are offered then. The copies not offered are told in one notice: those of other
// work (each start), those older than their project (once), those that do not read
// whole (once: they are moved aside).
void MainWindow::OfferRecovery() {
  if (!m_recovery) return;
  std::vector<LeftCopy> left = FindLeftCopies(m_recovery->Folder());
  std::vector<std::string> notice;
  bool damaged = false;
  std::vector<LeftCopy*> offered;
  for (LeftCopy& copy : left) {
    const RecoveryState state = StateOf(copy, m_options.open_file);
    if (state == RecoveryState::Offered) {
      offered.push_back(&copy);
      continue;
    }
    if (state == RecoveryState::Damaged) {
      SetAside(copy);
      damaged = true;
    } else if (state == RecoveryState::Older) {
      if (copy.info.told) continue;
      copy.info.told = true;
      copy.copy->WriteInfo(copy.info, nullptr);
    }
    notice.push_back(NoticeLine(copy, state, DamagedCopiesFolder(m_recovery->Folder())));
  }
  for (LeftCopy* copy : offered) {
    MessageSpec question;
    question.text = OfferQuestion(copy->info);
    question.caption = Caption();
    question.buttons = MsgButtons::RestoreDiscardLater;
    question.icon = MsgIcon::Question;
    question.detail = OfferDetail(*copy, m_options.edition);
    const MsgAnswer answer = m_prompter.Show(question);
    if (answer == MsgAnswer::Discard) copy->copy->Remove();
    if (answer == MsgAnswer::Restore) {
      RestoreRecoveryCopy(*copy, /*keep_project=*/true);
      break;
    }
  }
  if (notice.empty()) return;
  std::string lines;
  for (const std::string& line : notice) lines += line + "\n";
  MessageSpec box{NoticeText(notice.size()), Caption(), MsgButtons::Ok, damaged ? MsgIcon::Warning : MsgIcon::Information};
  box.detail = lines + "\n" + NoticeTail();
  m_prompter.Show(box);
}

void MainWindow::RestoreRecoveryCopy(LeftCopy& left, bool keep_project) {
  m_document.Restore(std::move(left.contents.program), *left.contents.packets,
                     keep_project ? left.info.project : std::string());
  ShowEditState();
  m_recovery->Adopt(std::move(left.copy), m_document.History().Revision());
}

// 文件 ▸ 恢复副本…: every copy that no running window holds, and those set aside as
// damaged. A copy older than its project opens as untitled work, so that a save never
// puts it over the newer file unasked.
void MainWindow::OnRecoveryCopies() {
  if (!m_recovery) return;
  const std::string& folder = m_recovery->Folder();
  std::vector<LeftCopy> left = FindLeftCopies(folder);
  std::vector<RecoveryState> states;
  std::vector<RecoveryCopiesDialog::Item> items;
  std::vector<std::function<void()>> removers;  // one an item
  std::set<std::string> set_aside;
  for (LeftCopy& copy : left) {
    const RecoveryState state = StateOf(copy, std::nullopt);
    const bool whole = state != RecoveryState::Damaged;
    if (!whole) {
      SetAside(copy);
      set_aside.insert(copy.copy->Id());
    }
    states.push_back(state);
    items.push_back({CopyProjectText(copy.info), CopyTimeText(copy.info.saved),
                     whole ? std::to_string(copy.contents.program.Count()) : "—", StateText(state),
                     whole ? OfferDetail(copy, m_options.edition) : copy.problem, whole});
    removers.push_back([&folder, &copy] {
      copy.copy->Remove();
      RemoveDamagedCopy(folder, copy.copy->Id());
    });
  }
  for (const DamagedCopy& copy : FindDamagedCopies(folder)) {
    if (set_aside.contains(copy.id)) continue;
    items.push_back({CopyProjectText(copy.info), CopyTimeText(copy.info.saved), "—",
                     StateText(RecoveryState::Damaged),
                     Format(Tr("无法完整读取，已移到 %s"), DamagedCopiesFolder(folder).c_str()),
                     false});
    removers.push_back([&folder, id = copy.id] { RemoveDamagedCopy(folder, id); });
  }
  RecoveryCopiesDialog dialog(std::move(items), m_prompter, Caption(),
                              [&removers](std::size_t index) { removers[index](); });
  m_dialogs.RunRecoveryCopies(dialog);
  const std::optional<std::size_t> chosen = dialog.Chosen();
  if (!chosen || *chosen >= left.size()) return;
  if (!ConfirmStopTransfer() || !ConfirmDiscard()) return;
  RestoreRecoveryCopy(left[*chosen], states[*chosen] != RecoveryState::Older);
}

}  // namespace iom
