#include "ui/fonts.h"

#include <QFontDatabase>
#include <QRawFont>
#include <algorithm>
#include <vector>

#include "ui/strings.h"

namespace ui {
namespace {

// The characters of the text that are drawn: line ends and other control characters are not.
std::vector<char32_t> DrawnCharacters(const QString& text) {
  std::vector<char32_t> drawn;
  for (const char32_t c : text.toUcs4()) {
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Other_Control || category == QChar::Other_Format) continue;
    drawn.push_back(c);
  }
  std::sort(drawn.begin(), drawn.end());
  drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
  return drawn;
}

// The family of the font file the font resolves to, when that file has every character.
bool Covers(const QFont& font, const std::vector<char32_t>& characters, QString* family) {
  const QRawFont raw = QRawFont::fromFont(font);
  if (!raw.isValid()) return false;
  for (const char32_t c : characters)
    if (!raw.supportsCharacter(c)) return false;
  *family = raw.familyName();
  return true;
}

}  // namespace

QFont FontCovering(const QFont& base, const QString& text) {
  const std::vector<char32_t> characters = DrawnCharacters(text);
  QString family;
  if (Covers(base, characters, &family)) return base;
  // Proportional families first: a window's texts are not set in a coding font.
  QStringList families = QFontDatabase::families();
  std::stable_partition(families.begin(), families.end(),
                        [](const QString& name) { return !QFontDatabase::isFixedPitch(name); });
  for (const QString& name : families) {
    if (QFontDatabase::isPrivateFamily(name)) continue;
    QFont candidate(base);
    candidate.setFamilies({name});
    if (!Covers(candidate, characters, &family)) continue;
    candidate.setFamilies({family});
    return candidate;
  }
  return base;
}

QFont FontForStringTable(const QFont& base) {
  return FontCovering(base, QString::fromStdString(StringTableText()));
}

}  // namespace ui
