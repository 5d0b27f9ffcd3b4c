// SPDX-License-Identifier: GPL-3.0-or-later
#include "QtDocumentOutput.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>

#include "DocumentPainter.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// How often a shown progress box lets the window repaint and take the 取消 click.
constexpr int kEventsEveryMs = 30;

// The box is made only once the work has lasted its delay; until then a step costs
// a look at the clock.
class ProgressBox : public WorkProgress {
 public:
  // The clock starts here, so the delay counts from StartWork, not from the first step.
  ProgressBox(const QString& label, QWidget* parent) : m_label(label), m_parent(parent) { m_clock.start(); }

  // Takes the progress in thousandths and returns false once the user has cancelled. Before the
  // box exists there is nothing to cancel, so the answer is true.
  bool Step(int permille) override {
    const qint64 now = m_clock.elapsed();
    if (!m_box) {
      if (now < QtDocumentOutput::kProgressDelayMs) return true;
      m_box = std::make_unique<QProgressDialog>(m_label, QString::fromUtf8(Tr("取消")), 0, 1000, m_parent);
      m_box->setWindowTitle(QApplication::applicationName());
      m_box->setWindowModality(Qt::WindowModal);
      // Otherwise the box would reset and hide itself on reaching 1000, even if the work still had
      // steps to go.
      m_box->setAutoClose(false);
      m_box->setAutoReset(false);
      // The delay has already been waited out above; Qt's own waiting time would come on top of
      // it.
      m_box->setMinimumDuration(0);
      m_box->setValue(permille);
      m_box->show();
      // Makes the test below succeed in this same call, so the new box is painted at once: at now
      // = 500 this gives 470, and 500 - 470 reaches 30.
      m_events_at = now - kEventsEveryMs;
    }
    if (now - m_events_at >= kEventsEveryMs) {
      m_events_at = now;
      m_box->setValue(permille);
      QCoreApplication::processEvents();
    }
    return !m_box->wasCanceled();
  }

 private:
  QString m_label;
  QPointer<QWidget> m_parent;
  QElapsedTimer m_clock;
  qint64 m_events_at = 0;
  std::unique_ptr<QProgressDialog> m_box;
};

// Print and Preview call this before their dialog opens, so what the user changes there is not
// overwritten.
void Prepare(QPrinter& printer, const ExportDocument& doc) {
  printer.setPageLayout(DefaultPageLayout());
  printer.setDocName(Q(doc.title));
  printer.setCreator(QStringLiteral("iomconf"));
}

}  // namespace

QWidget* QtDocumentOutput::Parent() const {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return m_owner.data();
}

std::unique_ptr<WorkProgress> QtDocumentOutput::StartWork(const std::string& label) {
  return std::make_unique<ProgressBox>(Q(label), Parent());
}

bool QtDocumentOutput::HasPrinter() { return !QPrinterInfo::availablePrinterNames().isEmpty(); }

// The dialog works on this same printer object, so the chosen printer and page range reach
// PrintOn. Cancelling leaves the error text untouched.
PrintEnd QtDocumentOutput::Print(const ExportDocument& doc, const std::string& label, std::string* error) {
  QPrinter printer(QPrinter::HighResolution);
  Prepare(printer, doc);
  QPrintDialog dialog(&printer, Parent());
  dialog.setWindowTitle(QString::fromUtf8(Tr("打印")));
  if (dialog.exec() != QDialog::Accepted) return PrintEnd::Cancelled;
  return PrintOn(printer, doc, label, error);
}

PrintEnd QtDocumentOutput::PrintOn(QPrinter& printer, const ExportDocument& doc, const std::string& label,
                                   std::string* error) {
  // Lives until the return, since the progress callback below refers to it.
  const std::unique_ptr<WorkProgress> box = StartWork(label);
  // A PDF goes to a file, so messages then name the file rather than a printer.
  const QString name = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
  QPainter painter;
  if (!painter.begin(&printer)) {
    if (error) *error = (name + QString::fromUtf8(Tr("：无法开始打印"))).toStdString();
    return PrintEnd::Failed;
  }
  PaintOptions options;
  const QPageRanges ranges = printer.pageRanges();
  // No ranges means the whole document, and wanted stays unset. With the range 2-4, only pages 2,
  // 3 and 4 pass.
  if (!ranges.isEmpty()) options.wanted = [ranges](int page) { return ranges.contains(page); };
  options.progress = [&box](std::size_t done, std::size_t total) {
    // 3 of 8 gives 375. A total of 0 counts as finished, which also avoids dividing by zero.
    return box->Step(total == 0 ? 1000 : static_cast<int>(1000 * done / total));
  };
  if (!PaintDocument(doc, printer, painter, options)) {
    // Aborting comes before end, which would otherwise complete the job with the pages painted so
    // far.
    printer.abort();
    painter.end();
    return PrintEnd::Cancelled;
  }
  // Some output errors show only when the job is finished, so both the result of end and the
  // printer's state are checked.
  if (!painter.end() || printer.printerState() == QPrinter::Error) {
    if (error) *error = (name + QString::fromUtf8(Tr("：打印出错"))).toStdString();
    return PrintEnd::Failed;
  }
  return PrintEnd::Printed;
}

void QtDocumentOutput::Preview(const ExportDocument& doc, const std::string& label) {
  QPrinter printer(QPrinter::HighResolution);
  Prepare(printer, doc);
  QPrintPreviewDialog dialog(&printer, Parent());
  dialog.setWindowTitle(QString::fromUtf8(Tr("打印预览")));
  // The dialog asks for painting when it opens and again when settings such as the page layout
  // change, so PrintOn may run several times, each with its own progress box. The captured
  // references hold because exec blocks until the dialog closes.
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                   [&](QPrinter* target) { PrintOn(*target, doc, label, nullptr); });
  // At least 800 by 700: a parent of 1024 by 600 gives 1024 by 700.
  if (QWidget* parent = Parent()) dialog.resize(parent->size().expandedTo(QSize(800, 700)));
  dialog.exec();
}

}  // namespace iom::gui
