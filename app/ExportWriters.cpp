// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ExportWriters.h"

#include <charconv>
#include <string_view>

#include "app/ProjectJson.h"
#include "platform/OutputTarget.h"
#include "platform/Translate.h"

namespace iom {
namespace {

// Writes a finished ExportDocument out as plain text, CSV or HTML, and hands JSON and PDF to their
// own writers. ExportToFile drives it: it settles the target, lets ExportBytes build the whole
// file in memory, then writes it in one go. A writer that is stopped returns "", which alone does
// not tell a stop from a failure, so ExportToFile asks `progress` again before writing. The PDF
// writer is shared by the whole process and has to be set with SetPdfWriter before a PDF can be
// exported.
constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

PdfWriterFn& PdfWriter() {
  // Made on the first call, so SetPdfWriter works even while other static objects are still being
  // initialized.
  static PdfWriterFn writer;
  return writer;
}

// How often the progress is told, in rows.
constexpr std::size_t kProgressRows = 256;

// Tells the progress at every kProgressRows-th row; false once it said stop.
bool Going(const ExportProgress& progress, std::size_t row, std::size_t rows) {
  // The row test comes first, so the callback runs only for rows 0, 256, 512 and so on; an empty
  // callback means go on.
  return row % kProgressRows != 0 || !progress || progress(row, rows);
}

bool AppendRows(const ExportDocument& doc, std::string& out, const ExportProgress& progress) {
  if (doc.has_listing) {
    for (std::size_t i = 0; i < doc.listing.size(); ++i) {
      // The rows added so far stay in `out`; the caller has to discard them.
      if (!Going(progress, i, doc.listing.size())) return false;
      out += doc.listing[i].row;
      out += '\n';
    }
    out += doc.size_label;
    out += '\n';
  }
  // The blank line separates the two sections, so a document with only one of them gets none.
  if (doc.has_listing && doc.has_packets) out += '\n';
  if (doc.has_packets) {
    for (const ExportPacketRow& row : doc.packets) {
      out += row.row;
      out += '\n';
    }
  }
  return true;
}

// A cell that a spreadsheet would run as a formula (it begins with =, +, -, @, a tab
// or a carriage return: "=HYPERLINK(…)" in a remark) is written as text: a single
// quote in front of it, inside quotes.
bool RunsAsFormula(std::string_view text) {
  // The test for empty must come first, as front() on an empty view is undefined.
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A CSV field as RFC 4180 wants it, guarded against formulas.
void CsvField(std::string& out, std::string_view text) {
  // A formula is quoted even when nothing else calls for it: =A1 is written as "'=A1", and a"b as
  // "a""b".
  const bool formula = RunsAsFormula(text);
  if (!formula && text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  if (formula) out += kCsvFormulaGuard;
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The views must stay valid until the call returns; temporaries made in the argument list do.
void CsvLine(std::string& out, std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out += ',';
    first = false;
    CsvField(out, field);
  }
  out += "\r\n";
}

// A number as text in a buffer of the caller's ("" for 0 when `blank_zero`).
std::string_view Number(char (&buf)[24], std::size_t value, bool blank_zero = false) {
  if (blank_zero && value == 0) return {};
  // std::to_chars writes no terminating null, so the length comes from the end pointer it returns.
  // The 24 characters hold the 20 digits of the largest 64-bit value. The view is valid only until
  // the buffer is used again.
  return {buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf)};
}

// Works on single bytes: the four characters replaced are ASCII and never occur inside a
// multi-byte UTF-8 sequence, so Chinese text passes unchanged.
void AppendHtml(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtml(out, text);
  return out;
}

// The bytes a document's rows take, roughly: enough to reserve the output once.
std::size_t RowBytes(const ExportDocument& doc) {
  std::size_t bytes = 4096;
  // The first row stands for all: 100 rows, the first with a 40-byte text and 20 bytes of hex,
  // give 4096 + 100 * (40 + 20 + 64) = 16496. A poor guess costs only a reallocation or some spare
  // memory.
  if (!doc.listing.empty()) bytes += doc.listing.size() * (doc.listing[0].row.size() + doc.listing[0].bytes.size() + 64);
  return bytes;
}

constexpr const char* kHtmlStyle =
    "body{font-family:\"Noto Sans CJK SC\",\"WenQuanYi Micro Hei\",sans-serif;font-size:10pt;margin:1.5em}"
    "h1{font-size:14pt}h2{font-size:12pt;margin-top:1.5em}"
    "table{border-collapse:collapse;width:100%}"
    "th,td{border:1px solid #888;padding:2px 6px;text-align:left;vertical-align:top}"
    "th{background:#eee}thead{display:table-header-group}tr{page-break-inside:avoid}"
    "td.num{text-align:right}td.hex{font-family:monospace}"
    "dl.head{display:grid;grid-template-columns:max-content auto;gap:2px 12px}dd{margin:0}";

}  // namespace

const char* ExportFormatName(ExportFormat format) {
  switch (format) {
    case ExportFormat::Pdf: return "pdf";
    case ExportFormat::Html: return "html";
    case ExportFormat::Csv: return "csv";
    case ExportFormat::Text: return "txt";
    case ExportFormat::Json: return "json";
  }
  // Reached only by a value outside the enum; the cases above cover every format.
  return "txt";
}

std::optional<ExportFormat> ExportFormatFromName(const std::string& name) {
  // Compares with the names ExportFormatName gives, so both directions agree. The match is exact:
  // "PDF" is not found. A new format must be added to this list too.
  for (ExportFormat f : {ExportFormat::Pdf, ExportFormat::Html, ExportFormat::Csv, ExportFormat::Text,
                         ExportFormat::Json}) {
    if (name == ExportFormatName(f)) return f;
  }
  return std::nullopt;
}

std::string ExportExtension(ExportFormat format) { return std::string(".") + ExportFormatName(format); }

std::string ExportText(const ExportDocument& doc, const ExportProgress& progress) {
  std::string out;
  out.reserve(RowBytes(doc));
  for (const ExportHeadLine& line : doc.head) out += line.label + Tr("：") + line.value + '\n';
  out += '\n';
  // A partial text is dropped, so that a caller never takes it for a whole one.
  if (!AppendRows(doc, out, progress)) return "";
  return out;
}

std::string ExportDiffText(const ExportDocument& doc) {
  std::string out;
  out.reserve(RowBytes(doc));
  // Without a callback AppendRows cannot be stopped, so its result needs no check.
  AppendRows(doc, out, {});
  return out;
}

std::string ExportCsv(const ExportDocument& doc, const ExportProgress& progress) {
  // The byte-order mark has to be the first bytes of the file, where spreadsheets look for it to
  // recognize UTF-8.
  std::string out = kUtf8Bom;
  out.reserve(2 * RowBytes(doc));
  for (const ExportHeadLine& line : doc.head) CsvLine(out, {line.label, line.value});
  const auto& l = kExportListingHeadings;
  // Two buffers, because a listing line holds views of both numbers at once; with one, the second
  // number would overwrite the first.
  char rule[24], entry[24];
  if (doc.has_listing) {
    out += "\r\n";
    const char* const c = kExportHeadingContext;
    CsvLine(out, {TrC(c, l[0]), TrC(c, l[1]), TrC(c, l[2]), TrC(c, l[3]), TrC(c, l[4]), TrC(c, l[5])});
    for (std::size_t i = 0; i < doc.listing.size(); ++i) {
      if (!Going(progress, i, doc.listing.size())) return "";
      const ExportListingRow& row = doc.listing[i];
      // An entry that starts no rule has rule 0, which is left blank here.
      CsvLine(out, {Number(rule, row.rule, true), row.join, row.text, row.remark, Number(entry, row.entry), row.bytes});
    }
  }
  if (doc.has_packets) {
    out += "\r\n";
    const auto& p = kExportPacketHeadings;
    CsvLine(out, {TrC(kExportHeadingContext, p[0]), TrC(kExportHeadingContext, p[1]), TrC(kExportHeadingContext, p[2])});
    for (const ExportPacketRow& row : doc.packets) CsvLine(out, {Number(entry, static_cast<std::size_t>(row.number)), row.kind, row.contents});
  }
  return out;
}

std::string ExportHtml(const ExportDocument& doc, const ExportProgress& progress) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Html(doc.title) +
      "</title>\n<style>" + kHtmlStyle + "</style>\n</head>\n<body>\n<h1>" + Html(doc.title) + "</h1>\n<dl class=\"head\">\n";
  // Twice the estimate leaves room for the tags around each cell and for escaped characters.
  out.reserve(2 * RowBytes(doc));
  for (const ExportHeadLine& line : doc.head) out += "<dt>" + Html(line.label) + "</dt><dd>" + Html(line.value) + "</dd>\n";
  out += "</dl>\n";
  char buf[24];
  if (doc.has_listing) {
    out += std::string("<h2>") + Tr(kExportListingTitle) + "</h2>\n<table class=\"listing\">\n<thead><tr>";
    for (const char* h : kExportListingHeadings) out += std::string("<th>") + TrC(kExportHeadingContext, h) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < doc.listing.size(); ++i) {
      if (!Going(progress, i, doc.listing.size())) return "";
      const ExportListingRow& row = doc.listing[i];
      out += "<tr><td class=\"num\">";
      // Digits need no escaping. One buffer is enough in this function, since each number is
      // appended before the next is made.
      out += Number(buf, row.rule, true);
      out += "</td><td>";
      AppendHtml(out, row.join);
      out += "</td><td>";
      AppendHtml(out, row.text);
      out += "</td><td>";
      AppendHtml(out, row.remark);
      out += "</td><td class=\"num\">";
      out += Number(buf, row.entry);
      out += "</td><td class=\"hex\">";
      AppendHtml(out, row.bytes);
      out += "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n<p>" + Html(doc.size_label) + "</p>\n";
  }
  if (doc.has_packets) {
    out += std::string("<h2>") + Tr(kExportPacketsTitle) + "</h2>\n<table class=\"packets\">\n<thead><tr>";
    for (const char* h : kExportPacketHeadings) out += std::string("<th>") + TrC(kExportHeadingContext, h) + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const ExportPacketRow& row : doc.packets) {
      out += "<tr><td class=\"num\">" + std::to_string(row.number) + "</td><td>" + Html(row.kind) + "</td><td>" +
             Html(row.contents) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

// Replaces any writer set before; an empty function takes it away, and HasPdfWriter() is false
// again.
void SetPdfWriter(PdfWriterFn writer) { PdfWriter() = std::move(writer); }
bool HasPdfWriter() { return static_cast<bool>(PdfWriter()); }

std::string ExportBytes(const ExportDocument& doc, const ExportSource& source, ExportFormat format,
                        const ExportProgress& progress) {
  switch (format) {
    case ExportFormat::Html: return ExportHtml(doc, progress);
    case ExportFormat::Csv: return ExportCsv(doc, progress);
    case ExportFormat::Json:
      // JSON is made from the program and packet table in `source`, with the document alongside. A
      // null packet table tells the writer that packets were not chosen.
      return ProjectJsonText(*source.program, doc.has_packets ? source.packets : nullptr, source.edition, &doc,
                             progress);
    case ExportFormat::Text:
    // PDF shares the plain text case, but ExportToFile deals with PDF before it comes here.
    case ExportFormat::Pdf: break;
  }
  return ExportText(doc, progress);
}

bool ExportToFile(const ExportDocument& doc, const ExportSource& source, ExportFormat format,
                  const std::string& path, std::string* error, const ExportProgress& progress) {
  // Where the bytes go is settled before any of them is made: a folder, a socket or a
  // link that may not be followed is refused at once.
  const std::optional<OutputTarget> target = ResolveOutput(path, OutputLinks::Follow, error);
  if (!target) return false;
  if (format == ExportFormat::Pdf) {
    if (!HasPdfWriter()) {
      if (error) *error = path + Tr(": 此程序不能生成 PDF 文件");
      return false;
    }
    // The PDF writer gets the path, not the resolved target, and does its own writing, so stopping
    // and error texts are up to it as well.
    return PdfWriter()(doc, path, error, progress);
  }
  // Whatever stops the progress stops it for good: it is asked once more at the end,
  // so that a stop during the last rows writes nothing either.
  const std::string bytes = ExportBytes(doc, source, format, progress);
  // Without this check a stopped writer's "" would be written as an empty file. With no listing
  // rows the call is progress(0, 0), so a callback that works out a percentage must allow for a
  // total of zero.
  if (progress && !progress(doc.listing.size(), doc.listing.size())) {
    // An empty error with a false result is how the caller tells a stop from a failure.
    if (error) error->clear();
    return false;
  }
  return WriteOutput(*target, bytes, error);
}

}  // namespace iom
