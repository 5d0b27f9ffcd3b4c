// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The user guide ("用户指南"): the Chinese guide that is also docs/guide.md (under English
// docs/guide.en.md), built into the program as a resource and shown read-only, with its
// headings, tables and links.
#include <QDialog>
#include <QString>

class QTextBrowser;

namespace iom::gui {

class GuideView : public QDialog {
  Q_OBJECT

 public:
  explicit GuideView(QWidget* parent);

  // The guide's Markdown text from the program's resources.
  static QString GuideText();

  QTextBrowser* Browser() const { return m_browser; }

 private:
  QTextBrowser* m_browser = nullptr;
};

}  // namespace iom::gui
