#include "ui/fonts.h"

#include <gtest/gtest.h>

#include <QRawFont>

#include "testing/gui_app.h"

namespace {

// True when the font file the font resolves to has a glyph for every character.
bool Draws(const QFont& font, const QString& text) {
  const QRawFont raw = QRawFont::fromFont(font);
  for (const char32_t c : text.toUcs4())
    if (!raw.supportsCharacter(c)) return false;
  return raw.isValid();
}

TEST(Fonts, AFontThatLacksACharacterGivesWayToAFamilyThatHasThemAll) {
  ui_test::GuiApp();
  // DejaVu has no Hangul; setup installs a family that has.
  const QFont latin(QStringLiteral("DejaVu Sans"), 11);
  ASSERT_EQ(QRawFont::fromFont(latin).familyName(), QStringLiteral("DejaVu Sans"));
  const QString korean = QStringLiteral("변경된 Option 값이 반영되지 않았습니다.");
  ASSERT_FALSE(Draws(latin, korean));

  const QFont chosen = ui::FontCovering(latin, korean + QStringLiteral("\n\t"));
  EXPECT_TRUE(Draws(chosen, korean)) << chosen.family().toStdString();
  EXPECT_EQ(chosen.pointSize(), 11) << "only the family changes";
  EXPECT_EQ(chosen.families(), QStringList{QRawFont::fromFont(chosen).familyName()})
      << "the family named is the one drawn";

  EXPECT_EQ(ui::FontCovering(latin, QStringLiteral("Incoming Calls")), latin)
      << "a font that has every character stays";
  const QString nowhere = QString::fromUcs4(U"\U0010FFFD");
  EXPECT_EQ(ui::FontCovering(latin, korean + nowhere), latin) << "no family has them all";
}

}  // namespace
