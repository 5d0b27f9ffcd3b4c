// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export document as text: plain text, CSV and HTML. Each writer returns the whole
// file's bytes ("" when its `progress` stopped it); ExportToFile puts them where every
// writer puts its output (see WriteOutput): a file is replaced the way a save does, so a
// failed export leaves no half-written file; a device or FIFO is written into.
#include <functional>
#include <optional>
#include <string>

#include "app/ExportDocument.h"

namespace iom {

enum class ExportFormat { Pdf, Html, Csv, Text, Json };

// "pdf", "html", "csv", "txt", "json" and back (nullopt for any other name).
const char* ExportFormatName(ExportFormat format);
std::optional<ExportFormat> ExportFormatFromName(const std::string& name);
// The file name extension with its dot: ".pdf", ".html", ".csv", ".txt", ".json".
std::string ExportExtension(ExportFormat format);

// Head lines "label：value", a blank line, the listing rows as `iomconf-cli show` prints
// them (a row shows its remark) and the size line,
// a blank line, the packet rows as `iomconf-cli packets` prints them. UTF-8, LF.
std::string ExportText(const ExportDocument& doc, const ExportProgress& progress = {});
// The listing and packet rows only, without the head (no path, no time): what version
// control compares (`iomconf-cli show --for-diff`).
std::string ExportDiffText(const ExportDocument& doc);
// UTF-8 with a byte-order mark; blocks separated by an empty line: the head as
// label,value rows, the listing (规则,连接,内容,备注,条目,字节), the packets
// (序号,类型,内容). Fields quoted where they hold a comma, a quote or a line break,
// quotes doubled; lines end in CR LF. A field that begins with =, +, -, @, a tab or a
// carriage return, which a spreadsheet would run as a formula, is quoted with
// kCsvFormulaGuard in front, so that it is shown as text.
constexpr char kCsvFormulaGuard = '\'';
std::string ExportCsv(const ExportDocument& doc, const ExportProgress& progress = {});
// One self-contained UTF-8 HTML file: styles inside, no scripts, no outside resources,
// a table per section whose headings repeat on every printed page.
std::string ExportHtml(const ExportDocument& doc, const ExportProgress& progress = {});

// A writer of PDF files, set by the programs that have one (it needs the toolkit).
using PdfWriterFn = std::function<bool(const ExportDocument& doc, const std::string& path, std::string* error,
                                       const ExportProgress& progress)>;
void SetPdfWriter(PdfWriterFn writer);
bool HasPdfWriter();

// Writes `doc` as `format` to `path`. JSON needs the program itself: `source`.
// Returns false with "<path>: <why>" in `error` when it could not. When `progress`
// says stop (and it keeps saying so once it has), nothing is written, the file under
// that name stays as it was, and false is returned with `error` "".
[[nodiscard]] bool ExportToFile(const ExportDocument& doc, const ExportSource& source, ExportFormat format,
                                const std::string& path, std::string* error, const ExportProgress& progress = {});

// The bytes of a text format (not PDF); "" when `progress` stopped it.
std::string ExportBytes(const ExportDocument& doc, const ExportSource& source, ExportFormat format,
                        const ExportProgress& progress = {});

}  // namespace iom
