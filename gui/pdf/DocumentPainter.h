// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The export document painted on pages: a PDF file or a printer. A4 (Letter where the
// locale measures in inches), a title line and the column headings on every page,
// "第 N 页 / 共 M 页" at the foot, the rows of one rule kept on one page where they fit.
#include <QPageLayout>
#include <QString>
#include <functional>
#include <string>

#include "app/ExportDocument.h"

class QPagedPaintDevice;
class QPainter;

namespace iom::gui {

// The paper the locale uses: Letter for the imperial US system, A4 elsewhere.
QPageLayout DefaultPageLayout();

struct PaintOptions {
  // The pages to paint, numbered from 1 (a printer's page range); empty: every page.
  // The page numbers at the foot still count every page.
  std::function<bool(int page)> wanted;
  // Asked now and then; when it says stop the painting ends and false is returned.
  ExportProgress progress;
};

// Lays the document out on `device`'s pages and paints it with `painter`, which is
// active on `device`. Returns false when `options.progress` stopped it.
bool PaintDocument(const ExportDocument& doc, QPagedPaintDevice& device, QPainter& painter,
                   const PaintOptions& options = {});

// Writes `doc` as a PDF file at `path` through a temporary file, as saves do. The
// document information holds the project's title; the author (the user's login name)
// goes in its XMP metadata. Stopped by `progress`: false, nothing written, `error` "".
bool WritePdf(const ExportDocument& doc, const std::string& path, std::string* error,
              const ExportProgress& progress = {});

// Makes WritePdf the export's PDF writer. A program without a Qt application (the
// command line) gets an off-screen one when the first PDF is written.
void RegisterPdfWriter();

}  // namespace iom::gui
