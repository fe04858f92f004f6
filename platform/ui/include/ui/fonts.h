#pragma once
// Fonts that can draw the texts a program shows. Qt borrows a missing glyph from any installed
// font one character at a time; a program whose texts are in another script reads better in one
// family that has every character of them.
#include <QFont>
#include <QString>

namespace ui {

// base when it has a glyph for every character of text; otherwise base in the first installed
// family that has them all, and base again when none has.
QFont FontCovering(const QFont& base, const QString& text);

// FontCovering for every text of the string table in use.
QFont FontForStringTable(const QFont& base);

}  // namespace ui
