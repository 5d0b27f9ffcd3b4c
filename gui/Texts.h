// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The product's texts in the views: QTr("打开") is Tr() as a QString, and FormTexts
// gives the forms' texts (resources/*.ui, set by the generated retranslateUi through
// QCoreApplication::translate) from the same catalogue. Texts the catalogue does not
// hold (the toolkit's own) are left to the toolkit's translations.
#include <QString>
#include <QTranslator>

#include "platform/Translate.h"

namespace iom::gui {

inline QString QTr(const char* chinese) { return QString::fromUtf8(Tr(chinese)); }
inline QString QTrC(const char* context, const char* chinese) { return QString::fromUtf8(TrC(context, chinese)); }

class FormTexts : public QTranslator {
 public:
  using QTranslator::QTranslator;
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* disambiguation, int n) const override;
};

}  // namespace iom::gui
