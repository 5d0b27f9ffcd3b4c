// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's 导出, 打印… and 打印预览: the export document written in the chosen
// format, or handed to the desktop's printers. Long work shows a progress box with 取消
// (DocumentOutput). The project itself is only read: it does not become modified.
#include <sys/stat.h>

#include <ctime>

#include "app/DialogRunner.h"
#include "app/ExportDialog.h"
#include "app/MainWindow.h"
#include "platform/Format.h"
#include "platform/Translate.h"

namespace iom {
namespace {

constexpr const char* kExportFailed = N_("导出失败！");
constexpr const char* kReplaceQuestion = N_("%s 已存在。\n是否替换？");
constexpr const char* kExporting = N_("正在导出…");
constexpr const char* kPreparing = N_("正在准备打印…");
constexpr const char* kPrinting = N_("正在打印…");
constexpr const char* kNoPrinter = N_("没有安装打印机，无法打印。");
constexpr const char* kNoPrinterDetail = N_("可以用 文件 ▸ 导出 把文档存为 PDF 文件，或者先在系统设置中添加打印机。");
constexpr const char* kPrintFailed = N_("打印失败！");

// The progress of building the document and then writing it, as one bar: building
// takes the first tenth. Once the user chose 取消 it keeps saying stop.
class ExportSteps {
 public:
  explicit ExportSteps(std::unique_ptr<WorkProgress> box) : m_box(std::move(box)) {}

  ExportProgress Phase(int from, int to) {
    return [this, from, to](std::size_t done, std::size_t total) {
      if (m_stopped) return false;
      const int permille = total == 0 ? to : from + static_cast<int>((to - from) * done / total);
      if (m_box && !m_box->Step(permille)) m_stopped = true;
      return !m_stopped;
    };
  }
  bool Stopped() const { return m_stopped; }

 private:
  std::unique_ptr<WorkProgress> m_box;
  bool m_stopped = false;
};

}  // namespace

ExportSource MainWindow::ExportSourceNow() const {
  return ExportSource{&m_document.Program(), &m_document.Packets(), m_options.edition, m_document.Path(),
                      m_link.m_target_address, std::time(nullptr)};
}

// The file is written from the dialog's 确定, so that the dialog stays open with the
// name when the user would rather not replace a file, when writing fails, or when the
// user stops a long export.
void MainWindow::OnExport() {
  ExportDialog dialog(m_settings.Kept() ? ReadExportChoices(m_settings.Path()) : ExportChoices{}, m_document.Path());
  dialog.SetAction([this](const ExportChoices& choices, const std::string& path) { return ExportTo(choices, path); });
  m_dialogs.RunExport(dialog);
}

bool MainWindow::ExportTo(const ExportChoices& choices, const std::string& path) {
  // A name that is taken is replaced only on 是, as a save under another name asks
  // (a folder is not asked about: writing into it fails and says so).
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    MessageSpec question{Format(Tr(kReplaceQuestion), path.c_str()), Tr(ExportDialog::kCaption), MsgButtons::YesNo,
                         MsgIcon::Warning, MsgAnswer::No};
    if (m_prompter.Show(question) != MsgAnswer::Yes) return false;
  }
  std::string error;
  // The choice is kept even when the file cannot be written; a settings file that
  // cannot be written only loses the remembered choice.
  if (m_settings.Kept()) WriteExportChoices(m_settings.Path(), choices, &error);
  const ExportSource source = ExportSourceNow();
  ExportSteps steps(m_output ? m_output->StartWork(Tr(kExporting)) : nullptr);
  const ExportDocument doc = BuildExportDocument(source, choices.content, steps.Phase(0, 100));
  if (steps.Stopped()) return false;
  error.clear();
  if (ExportToFile(doc, source, choices.format, path, &error, steps.Phase(100, 1000))) return true;
  if (steps.Stopped()) return false;  // 取消: nothing was written, nothing to tell
  m_prompter.Show(MessageSpec{Tr(kExportFailed), Caption(), MsgButtons::Ok, MsgIcon::Warning, std::nullopt, error});
  return false;
}

// Prints what the PDF export of the listing and the packets holds.
void MainWindow::OnPrint(bool preview) {
  if (m_output == nullptr) return;
  // The preview needs no printer: it shows the pages, and its print button writes a
  // PDF file when there is none.
  if (!preview && !m_output->HasPrinter()) {
    m_prompter.Show(MessageSpec{Tr(kNoPrinter), Caption(), MsgButtons::Ok, MsgIcon::Warning, std::nullopt, Tr(kNoPrinterDetail)});
    return;
  }
  ExportDocument doc;
  {
    ExportSteps steps(m_output->StartWork(Tr(kPreparing)));
    doc = BuildExportDocument(ExportSourceNow(), ExportContent::Both, steps.Phase(0, 1000));
    if (steps.Stopped()) return;
  }
  if (preview) {
    m_output->Preview(doc, Tr(kPrinting));
    return;
  }
  std::string error;
  if (m_output->Print(doc, Tr(kPrinting), &error) == PrintEnd::Failed)
    m_prompter.Show(MessageSpec{Tr(kPrintFailed), Caption(), MsgButtons::Ok, MsgIcon::Warning, std::nullopt, error});
}

}  // namespace iom
