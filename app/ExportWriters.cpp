// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ExportWriters.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/ProjectJson.h"
#include "platform/FileIo.h"

namespace iom {
namespace {

constexpr const char* kUtf8Bom = "\xEF\xBB\xBF";

PdfWriterFn& PdfWriter() {
  static PdfWriterFn writer;
  return writer;
}

void AppendRows(const ExportDocument& doc, std::string& out) {
  if (doc.has_listing) {
    for (const ExportListingRow& row : doc.listing) {
      out += row.row;
      out += '\n';
    }
    out += doc.size_label + '\n';
  }
  if (doc.has_listing && doc.has_packets) out += '\n';
  if (doc.has_packets) {
    for (const ExportPacketRow& row : doc.packets) out += row.row + '\n';
  }
}

// A CSV field as RFC 4180 wants it.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

void CsvLine(std::string& out, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) out += ',';
    first = false;
    out += CsvField(field);
  }
  out += "\r\n";
}

std::string Html(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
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
  return "txt";
}

std::optional<ExportFormat> ExportFormatFromName(const std::string& name) {
  for (ExportFormat f : {ExportFormat::Pdf, ExportFormat::Html, ExportFormat::Csv, ExportFormat::Text,
                         ExportFormat::Json}) {
    if (name == ExportFormatName(f)) return f;
  }
  return std::nullopt;
}

std::string ExportExtension(ExportFormat format) { return std::string(".") + ExportFormatName(format); }

std::string ExportText(const ExportDocument& doc) {
  std::string out;
  for (const ExportHeadLine& line : doc.head) out += line.label + "：" + line.value + '\n';
  out += '\n';
  AppendRows(doc, out);
  return out;
}

std::string ExportDiffText(const ExportDocument& doc) {
  std::string out;
  AppendRows(doc, out);
  return out;
}

std::string ExportCsv(const ExportDocument& doc) {
  std::string out = kUtf8Bom;
  for (const ExportHeadLine& line : doc.head) CsvLine(out, {line.label, line.value});
  const auto& l = kExportListingHeadings;
  if (doc.has_listing) {
    out += "\r\n";
    CsvLine(out, {l[0], l[1], l[2], l[3], l[4], l[5]});
    for (const ExportListingRow& row : doc.listing) {
      CsvLine(out, {row.rule ? std::to_string(row.rule) : "", row.join, row.text, row.remark,
                    std::to_string(row.entry), row.bytes});
    }
  }
  if (doc.has_packets) {
    out += "\r\n";
    const auto& p = kExportPacketHeadings;
    CsvLine(out, {p[0], p[1], p[2]});
    for (const ExportPacketRow& row : doc.packets) CsvLine(out, {std::to_string(row.number), row.kind, row.contents});
  }
  return out;
}

std::string ExportHtml(const ExportDocument& doc) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + Html(doc.title) +
      "</title>\n<style>" + kHtmlStyle + "</style>\n</head>\n<body>\n<h1>" + Html(doc.title) + "</h1>\n<dl class=\"head\">\n";
  for (const ExportHeadLine& line : doc.head) out += "<dt>" + Html(line.label) + "</dt><dd>" + Html(line.value) + "</dd>\n";
  out += "</dl>\n";
  if (doc.has_listing) {
    out += std::string("<h2>") + kExportListingTitle + "</h2>\n<table class=\"listing\">\n<thead><tr>";
    for (const char* h : kExportListingHeadings) out += std::string("<th>") + h + "</th>";
    out += "</tr></thead>\n<tbody>\n";
    for (const ExportListingRow& row : doc.listing) {
      out += "<tr><td class=\"num\">" + (row.rule ? std::to_string(row.rule) : std::string()) + "</td><td>" +
             Html(row.join) + "</td><td>" + Html(row.text) + "</td><td>" + Html(row.remark) + "</td><td class=\"num\">" +
             std::to_string(row.entry) + "</td><td class=\"hex\">" + Html(row.bytes) + "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n<p>" + Html(doc.size_label) + "</p>\n";
  }
  if (doc.has_packets) {
    out += std::string("<h2>") + kExportPacketsTitle + "</h2>\n<table class=\"packets\">\n<thead><tr>";
    for (const char* h : kExportPacketHeadings) out += std::string("<th>") + h + "</th>";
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

void SetPdfWriter(PdfWriterFn writer) { PdfWriter() = std::move(writer); }
bool HasPdfWriter() { return static_cast<bool>(PdfWriter()); }

std::string ExportBytes(const ExportDocument& doc, const ExportSource& source, ExportFormat format) {
  switch (format) {
    case ExportFormat::Html: return ExportHtml(doc);
    case ExportFormat::Csv: return ExportCsv(doc);
    case ExportFormat::Json:
      return ProjectJsonText(*source.program, doc.has_packets ? source.packets : nullptr, source.edition, &doc);
    case ExportFormat::Text:
    case ExportFormat::Pdf: break;
  }
  return ExportText(doc);
}

bool ExportToFile(const ExportDocument& doc, const ExportSource& source, ExportFormat format,
                  const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    if (error) *error = path + ": " + std::strerror(EISDIR);
    return false;
  }
  if (format == ExportFormat::Pdf) {
    if (!HasPdfWriter()) {
      if (error) *error = path + ": 此程序不能生成 PDF 文件";
      return false;
    }
    return PdfWriter()(doc, path, error);
  }
  return WriteFileAtomically(path, ExportBytes(doc, source, format), error);
}

}  // namespace iom
