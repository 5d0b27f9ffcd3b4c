// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers the dialog views share: text between the core (UTF-8 std::string) and Qt,
// showing a logic's combo box or edit state without disturbing what the user is
// typing, and the pixel size of a dialog template given in dialog units.
#include <QSize>
#include <QString>
#include <string>
#include <vector>

#include "platform/Gbk.h"

class QComboBox;
class QLineEdit;

namespace iom {

struct ComboState;

// A byte that is no character (kept as it came, see platform/Gbk.h) shows as U+FFFD.
inline QString ToQt(const std::string& text) { return QString::fromStdString(ShownText(text)); }
inline std::string ToUtf8(const QString& text) { return text.toStdString(); }

// Dialog units of a template in pixels, with the base units of an 8-point UI font:
// x * 6 / 4 and y * 13 / 8, rounded up.
QSize TemplateSize(int dlu_x, int dlu_y);

// Combo boxes of the dialogs: a typed text is never added to the list, is never
// completed behind the user's back, and a long list drops down a scrolling popup.
void PrepareCombo(QComboBox* combo);

// Replaces the text only when it differs, so the cursor and undo history of a field
// the user is typing in stay put.
void SetTextIfChanged(QLineEdit* edit, const QString& text);

// Rebuilds the list only when its entries differ; the popup is made wide enough for
// the longest entry.
void ShowItems(QComboBox* combo, const std::vector<std::string>& items);

// Shows a logic's combo box state: the list, the selected entry and (for an editable
// box) the text of the edit field.
void ShowCombo(QComboBox* combo, const ComboState& state);

}  // namespace iom
