// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocumentPainter.h"

#include <pwd.h>
#include <unistd.h>

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLocale>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/ExportWriters.h"
#include "platform/OutputTarget.h"
#include "platform/Translate.h"

namespace iom::gui {
namespace {

// Turns an export document into pages, either on a device the caller supplies or as a PDF file.
// Layout measures every row once, runs through the pages without a painter to count them, then
// runs again to paint, so that each footer can name the total. Both runs must break pages at the
// same places, so positions advance whether or not anything is drawn. WritePdf() builds the PDF in
// memory and hands over the finished bytes, and RegisterPdfWriter() installs it as the export's
// PDF writer.
constexpr qreal kMarginMm = 15;
constexpr qreal kFontPt = 9;
constexpr qreal kCellPadding = 0.25;  // of a line's height, around a cell's text

QString Q(const std::string& text) { return QString::fromStdString(text); }

QFont DocumentFont() {
  QFont font;
  font.setFamilies({"Noto Sans CJK SC", "WenQuanYi Micro Hei", "Droid Sans Fallback", "DejaVu Sans"});
  font.setPointSizeF(kFontPt);
  return font;
}

// One table: its headings, the share of the width each column takes and its rows,
// taken from the document as they are laid out.
struct Table {
  QString title;
  QStringList headings;
  // Fractions of the page width, one per heading; they add up to 1 (0.07 + 0.16 + 0.47 + 0.30), so
  // the cells fill the line.
  std::vector<qreal> shares;
  // Borrowed, not owned: the document must stay alive and unchanged while the table is in use.
  const ExportDocument* doc = nullptr;
  bool listing = false;

  std::size_t Count() const { return listing ? doc->listing.size() : doc->packets.size(); }
  QStringList Cells(std::size_t i) const {
    if (listing) {
      const ExportListingRow& row = doc->listing[i];
      // Rule 0 marks a later row of the rule above, and its number cell stays blank.
      return {row.rule ? QString::number(row.rule) : QString(), Q(row.join), Q(row.text), Q(row.remark)};
    }
    const ExportPacketRow& row = doc->packets[i];
    return {QString::number(row.number), Q(row.kind), Q(row.contents)};
  }
  // Whether the row belongs with the row before it (a rule's later rows).
  bool Keep(std::size_t i) const { return listing && doc->listing[i].rule == 0; }
};

// The listing comes before the packets. A table whose flag is set but which has no rows still
// prints its title and headings.
std::vector<Table> Tables(const ExportDocument& doc) {
  std::vector<Table> tables;
  if (doc.has_listing) {
    Table t{Q(Tr(kExportListingTitle)), {}, {0.07, 0.16, 0.47, 0.30}, &doc, true};
    for (int i = 0; i < 4; ++i) t.headings << Q(TrC(kExportHeadingContext, kExportListingHeadings[i]));
    tables.push_back(std::move(t));
  }
  if (doc.has_packets) {
    Table t{Q(Tr(kExportPacketsTitle)), {}, {0.08, 0.12, 0.80}, &doc, false};
    for (const char* h : kExportPacketHeadings) t.headings << Q(TrC(kExportHeadingContext, h));
    tables.push_back(std::move(t));
  }
  return tables;
}

// How often the progress is told, in rows.
constexpr std::size_t kProgressRows = 256;

// Lays out and paints. Measure() takes each row's height once; a run without a painter
// then counts the pages, and a run with one paints them knowing how many there are.
class Layout {
 public:
  Layout(const ExportDocument& doc, QPagedPaintDevice& device)
      : m_doc(doc), m_device(device), m_tables(Tables(doc)), m_font(DocumentFont()), m_metrics(m_font, &device) {
    const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
    m_width = page.width();
    m_height = page.height();
    m_line = m_metrics.lineSpacing();
    m_pad = m_line * kCellPadding;
    // The body starts one and a half lines down, clear of the title that StartPage() draws in the
    // first line.
    m_top = 1.5 * m_line;
    for (const Table& t : m_tables) m_rows += t.Count();
  }

  // The rows' heights. False when `progress` stopped it.
  bool Measure(const ExportProgress& progress) {
    std::size_t done = 0;
    m_heights.clear();
    for (const Table& table : m_tables) {
      // RowHeight() reads the column shares through m_table, so it is set before any row is
      // measured.
      m_table = &table;
      m_heights.emplace_back();
      std::vector<qreal>& heights = m_heights.back();
      heights.reserve(table.Count());
      for (std::size_t i = 0; i < table.Count(); ++i, ++done) {
        // Measuring is the first half of the progress and painting the second, hence twice the
        // rows. With 1000 rows this reports 0, 256, 512 and 768 of 2000; painting counts on from
        // 1000 and reports next at 1024.
        if (done % kProgressRows == 0 && progress && !progress(done, 2 * m_rows)) return false;
        heights.push_back(RowHeight(table.Cells(i)));
      }
    }
    m_table = nullptr;
    return true;
  }

  // Returns the number of pages, or 0 when stopped. `painter` null: counts only.
  int Run(QPainter* painter, int pages, const PaintOptions& options) {
    // Needs the heights from Measure(). All state of an earlier run is set afresh, so the counting
    // and the painting run start alike.
    m_painter = painter;
    m_pages = pages;
    m_wanted = painter ? options.wanted : std::function<bool(int)>();
    m_page = 1;
    m_started = false;
    StartPage();
    for (const ExportHeadLine& line : m_doc.head) Text(Q(line.label) + "：" + Q(line.value));
    std::size_t done = m_rows;
    for (std::size_t t = 0; t < m_tables.size(); ++t) {
      const Table& table = m_tables[t];
      const std::vector<qreal>& heights = m_heights[t];
      m_y += m_line;
      // The title takes one line and one-line headings 1.5 (a line plus a quarter above and
      // below), so three free lines keep them together.
      if (m_y + 3 * m_line > Bottom()) NewPage();
      Text(table.title, true);
      m_table = &table;
      Headings();
      for (std::size_t i = 0; i < table.Count(); ++i, ++done) {
        // Only the painting run reports and can be stopped; 0 is free to mean that, since pages
        // count from 1.
        if (painter && done % kProgressRows == 0 && options.progress && !options.progress(done, 2 * m_rows)) return 0;
        // A rule's rows stay together where they fit on one page.
        if (i == 0 || !table.Keep(i)) {
          // Adds up the rule's first row and at most 63 later ones. A group taller than a page's
          // body is not moved as a whole but breaks row by row below.
          qreal group = heights[i];
          for (std::size_t k = i + 1; k < table.Count() && table.Keep(k) && k - i < 64; ++k) group += heights[k];
          if (m_y + group > Bottom() && group <= Bottom() - m_top) NewPage();
        }
        if (m_y + heights[i] > Bottom()) NewPage();
        if (Painting()) Paint(table.Cells(i), heights[i], false);
        // Advances on pages that are not painted too, or the page breaks would shift.
        m_y += heights[i];
      }
      m_table = nullptr;
    }
    return m_page;
  }

 private:
  // Leaves the last two lines free; the page number stands in the lower one.
  qreal Bottom() const { return m_height - 2 * m_line; }
  bool Painting() const { return m_painter && (!m_wanted || m_wanted(m_page)); }

  void StartPage() {
    if (Painting()) {
      // The device already has its first page open. If only pages 3 and 5 are wanted, page 3 goes
      // on that one and newPage() is called once, for page 5.
      if (m_started) m_device.newPage();
      m_started = true;
      m_painter->setFont(m_font);
      m_painter->setPen(Qt::black);
      m_painter->drawText(QRectF(0, 0, m_width, m_line), Qt::AlignLeft, Q(m_doc.title));
      m_painter->drawText(QRectF(0, m_height - m_line, m_width, m_line), Qt::AlignHCenter,
                          QString::fromUtf8(Tr("第 %1 页 / 共 %2 页")).arg(m_page).arg(m_pages));
    }
    m_y = m_top;
  }

  void NewPage() {
    ++m_page;
    StartPage();
    // Repeats the headings inside a table; m_table is null while head lines and titles are set, so
    // those get none.
    if (m_table) Headings();
  }

  // Always a single line: a text wider than the page is cut with an ellipsis.
  void Text(const QString& text, bool bold = false) {
    if (m_y + m_line > Bottom()) NewPage();
    if (Painting()) {
      QFont font = m_font;
      font.setBold(bold);
      m_painter->setFont(font);
      m_painter->drawText(QRectF(0, m_y, m_width, m_line), Qt::AlignLeft | Qt::TextSingleLine,
                          m_metrics.elidedText(text, Qt::ElideRight, m_width));
      m_painter->setFont(m_font);
    }
    m_y += m_line;
  }

  qreal RowHeight(const QStringList& cells) const {
    qreal height = m_line;
    for (int c = 0; c < cells.size(); ++c) {
      if (cells[c].isEmpty()) continue;
      // The width inside the padding, the same as Paint() draws in; the two must agree or the
      // measured height would not match the wrapped text.
      const qreal w = m_width * m_table->shares[static_cast<std::size_t>(c)] - 2 * m_pad;
      // A cell is measured only when it could wrap.
      if (m_metrics.horizontalAdvance(cells[c]) <= w) continue;
      height = std::max(height, m_metrics.boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWrapAnywhere, cells[c]).height());
    }
    // A row is never split, so its height is capped to fit under one-line headings on a new page.
    // On a page 60 lines high the body runs from 1.5 to 58: the cap is 53.5, with padding 54, and
    // headings of 1.5 bring the end to 57.
    return std::min(height, Bottom() - m_top - 3 * m_line) + 2 * m_pad;
  }

  void Headings() {
    const qreal height = RowHeight(m_table->headings);
    if (Painting()) Paint(m_table->headings, height, true);
    m_y += height;
  }

  void Paint(const QStringList& cells, qreal height, bool heading) {
    qreal x = 0;
    // Filled first, so that the borders and text are drawn over the grey.
    if (heading) m_painter->fillRect(QRectF(0, m_y, m_width, height), QColor(0xEE, 0xEE, 0xEE));
    for (int c = 0; c < cells.size(); ++c) {
      const qreal w = m_width * m_table->shares[static_cast<std::size_t>(c)];
      const QRectF cell(x, m_y, w, height);
      m_painter->drawRect(cell);
      m_painter->drawText(cell.adjusted(m_pad, m_pad, -m_pad, -m_pad), Qt::TextWrapAnywhere, cells[c]);
      x += w;
    }
  }

  const ExportDocument& m_doc;
  QPagedPaintDevice& m_device;
  std::vector<Table> m_tables;
  std::vector<std::vector<qreal>> m_heights;  // per table, per row
  std::size_t m_rows = 0;
  QPainter* m_painter = nullptr;
  std::function<bool(int)> m_wanted;
  bool m_started = false;
  int m_pages = 0;
  // Declared before m_metrics, which is built from it; the metrics also take the device, so that
  // sizes come in its pixels.
  QFont m_font;
  QFontMetricsF m_metrics;
  // The table being laid out, null between tables.
  const Table* m_table = nullptr;
  qreal m_width = 0, m_height = 0, m_line = 0, m_pad = 0, m_y = 0, m_top = 0;
  int m_page = 1;
};

// Takes the account's full name up to the first comma ("Name,Room 5" gives "Name"), else the login
// name, and an empty text when the user has no entry.
std::string UserName() {
  if (const passwd* pw = ::getpwuid(::getuid())) {
    std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
    gecos = gecos.substr(0, gecos.find(','));
    return gecos.empty() ? pw->pw_name : gecos;
  }
  return "";
}

QByteArray Xmp(const QString& title, const QString& author) {
  // Both values are escaped, as they stand inside XML. They go into one arg() call, so a "%2"
  // within the title is not taken for the author's place.
  return QString("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
                 "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                 "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
                 "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>"
                 "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>"
                 "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>")
      .arg(title.toHtmlEscaped(), author.toHtmlEscaped())
      .toUtf8();
}

}  // namespace

QPageLayout DefaultPageLayout() {
  const bool letter = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
  return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait,
                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
}

bool PaintDocument(const ExportDocument& doc, QPagedPaintDevice& device, QPainter& painter,
                   const PaintOptions& options) {
  Layout layout(doc, device);
  // The order is fixed: the heights are needed for counting, and the count for the painted
  // footers.
  if (!layout.Measure(options.progress)) return false;
  const int pages = layout.Run(nullptr, 0, options);
  return layout.Run(&painter, pages, options) != 0;
}

bool WritePdf(const ExportDocument& doc, const std::string& path, std::string* error,
              const ExportProgress& progress) {
  // Painting goes to memory, so a stopped or failed run ends before WriteOutput() is called for
  // the path.
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageLayout(DefaultPageLayout());
    // Set before painting begins, because Layout takes its page size and font metrics from the
    // device.
    writer.setResolution(300);
    writer.setTitle(Q(doc.title));
    writer.setCreator(QStringLiteral("iomconf"));
    // Qt does not fill custom metadata from setTitle(), so the title is given here again.
    writer.setDocumentXmpMetadata(Xmp(Q(doc.title), Q(UserName())));
    QPainter painter;
    if (!painter.begin(&writer)) {
      if (error) *error = path + ": PDF 无法生成";
      return false;
    }
    const bool painted = PaintDocument(doc, writer, painter, {{}, progress});
    // Finishes the PDF; the buffer is read only after this, with the writer gone as well.
    painter.end();
    if (!painted) {
      // An empty error tells the caller that the progress callback stopped the run, not that it
      // failed.
      if (error) error->clear();
      return false;
    }
  }
  const QByteArray& bytes = buffer.data();
  return WriteOutput(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error);
}

void RegisterPdfWriter() {
  SetPdfWriter([](const ExportDocument& doc, const std::string& path, std::string* error,
                  const ExportProgress& progress) {
    if (QGuiApplication::instance() == nullptr) {
      // The command line: fonts and painting need an application, never a display.
      static int argc = 1;
      // Static, because QGuiApplication keeps referring to argc and argv for as long as it lives.
      static char name[] = "iomconf-cli";
      static char* argv[] = {name, nullptr};
      ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      // The toolkit's notes about the missing desktop are no business of the terminal.
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
      // Created at the first export and kept; later exports find it through instance() and skip
      // this block.
      static auto* app = new QGuiApplication(argc, argv);
      (void)app;
    }
    return WritePdf(doc, path, error, progress);
  });
}

}  // namespace iom::gui
