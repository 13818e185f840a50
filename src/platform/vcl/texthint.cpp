/*
 * Sets and reads the grey placeholder of Qt text boxes. Both functions resolve the control to its
 * QLineEdit through LineOf and do nothing, or return an empty string, when there is none.
 */
#include "platform/vcl/texthint.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>

#include "platform/vcl/controls.h"
#include "platform/vcl/qt_private.inl"

namespace {
// A combo box that is not editable has no line edit, so it yields null here like any unsupported
// control.
QLineEdit* LineOf(TWinControl* control) {
    if (!control) return nullptr;
    QWidget* w = control->Widget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line;
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    return nullptr;
}
} // namespace

void SetTextHint(TWinControl* control, const AnsiString& hint) {
    QLineEdit* line = LineOf(control);
    if (!line) return;
    line->setPlaceholderText(detail::ToQ(hint));
    // Grey, as the themed boxes draw their empty text, so that it never passes for a value.
    QPalette palette = line->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(128, 128, 128));
    line->setPalette(palette);
}

AnsiString TextHint(TWinControl* control) {
    QLineEdit* line = LineOf(control);
    return line ? detail::FromQ(line->placeholderText()) : AnsiString();
}
