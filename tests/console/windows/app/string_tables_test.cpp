/*
 * Checks the string tables in the program's resources against each other, against the ids listed
 * in CONSOLE_STRING_IDS, and against the fonts and menus that show their texts. The tables and the
 * menu template are parsed here a second time, so what the ui functions return is compared with
 * the resource itself. The string language is state of the whole process, so a test that switches
 * it first creates a StringLanguageRestorer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRawFont>
#include <map>
#include <set>
#include <string>

#include "console/string_ids.h"
#include "testing/dialog_answers.h"
#include "ui/fonts.h"
#include "ui/message_box.h"
#include "ui/strings.h"
#include "windows/app/widget_ui.h"
#include "windows/frame/frame_commands.h"
#include "windows/incoming/view_incoming.h"

namespace {

// The table's texts by id, with their line ends.
std::map<unsigned, QString> TextsOf(const QString& path) {
  // A table line is an id, a tab and the text; lines starting with '#' or without a tab are passed
  // over. If an id occurs twice, the later text wins.
  std::map<unsigned, QString> texts;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  while (!file.atEnd()) {
    // Cuts the line feed that readLine keeps. The last line of a table needs one too, or it loses
    // its final character.
    const QString line = QString::fromUtf8(file.readLine()).chopped(1);
    if (line.startsWith('#') || !line.contains('\t')) continue;
    // Takes everything after the first tab, so further tabs stay in the text. A backslash followed
    // by n in the file becomes a real line end.
    texts[line.section('\t', 0, 0).toUInt()] =
        line.section('\t', 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
  }
  return texts;
}

std::set<unsigned> IdsOf(const QString& path) {
  std::set<unsigned> ids;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    if (line.startsWith('#') || !line.contains('\t')) continue;
    // Only the digits before the tab matter here, so the bytes are not decoded.
    ids.insert(line.left(line.indexOf('\t')).toUInt());
  }
  return ids;
}

TEST(StringTables, EveryLanguageHasTheSameIds) {
  const QStringList tables = QDir(":/strings").entryList({"*.txt"});
  // With fewer than two tables the comparison below would prove nothing.
  ASSERT_GE(tables.size(), 2);
  const std::set<unsigned> english = IdsOf(":/strings/en.txt");
  // If nothing were parsed, every set would be empty and all would agree; one known id rules that
  // out.
  EXPECT_TRUE(english.count(IDS_APP_TITLE));
  for (const QString& table : tables) {
    EXPECT_EQ(IdsOf(":/strings/" + table), english) << table.toStdString();
  }
}

// The language is the process's: the next test sees the one it found.
class StringLanguageRestorer {
 public:
  // The language is read when the object is created, so it must be declared before the first
  // switch. The destructor also runs when a failed ASSERT leaves the test early.
  ~StringLanguageRestorer() { ui::SetStringLanguage(m_language); }

 private:
  std::string m_language = ui::StringLanguage();
};

TEST(StringTables, EveryIdTheCodeShowsHasItsTextInEveryLanguage) {
  struct Shown {
    const char* name;
    unsigned id, first, count;
  };
// Turns each list entry into one initializer of Shown; #name keeps the identifier as text for the
// failure message.
#define SHOWN_ID(name, id, first, count) {#name, id, first, count},
  const Shown shown[] = {CONSOLE_STRING_IDS(SHOWN_ID)};
#undef SHOWN_ID
  const QStringList tables = QDir(":/strings").entryList({"*.txt"});
  ASSERT_GE(tables.size(), 2);
  for (const QString& table : tables) {
    const std::set<unsigned> ids = IdsOf(":/strings/" + table);
    // An entry stands for a run of ids: id 100 with first 1 and count 3 checks 101, 102 and 103.
    for (const Shown& s : shown)
      for (unsigned id = s.id + s.first; id < s.id + s.first + s.count; ++id)
        EXPECT_TRUE(ids.count(id))
            << table.toStdString() << " has no " << s.name << " (" << id << ")";
  }
}

TEST(StringTables, TheTitleAndLanguageChoice) {
  const StringLanguageRestorer restorer;
  ASSERT_TRUE(ui::SetStringLanguage("en"));
  EXPECT_EQ(ui::LoadString(IDS_APP_TITLE), "Harborline Operator");
  EXPECT_EQ(ui::LoadString(10133), "Initializing...");
  ASSERT_TRUE(ui::SetStringLanguage("ko"));
  EXPECT_EQ(ui::StringLanguage(), "ko");
  // The title reads the same in both languages, so this text is what shows that the switch took
  // effect.
  EXPECT_NE(ui::LoadString(10133), "Initializing...");
  EXPECT_EQ(ui::LoadString(IDS_APP_TITLE), "Harborline Operator");
}

// What the font does not draw: the characters of the text it has no glyph for.
std::string Undrawn(const QFont& font, const QString& text) {
  // A raw font is one physical font, so a glyph that Qt would borrow from a fallback font counts
  // as missing.
  const QRawFont raw = QRawFont::fromFont(font);
  QString undrawn;
  for (const char32_t c : text.toUcs4())
    if (c != U'\n' && !raw.supportsCharacter(c)) undrawn += QString::fromUcs4(&c, 1);
  return undrawn.toStdString();
}

TEST(KoreanMode, TheChosenFontDrawsEveryCharacterOfTheKoreanTable) {
  ui_test::GuiApp();
  const StringLanguageRestorer restorer;
  QString korean;
  // All texts are joined so that one check per font covers the table and a failure lists every
  // missing character.
  for (const auto& entry : TextsOf(":/strings/ko.txt")) korean += entry.second;
  ASSERT_TRUE(ui::SetStringLanguage("ko"));
  // The desktop's default, and a default without Hangul (DejaVu has none).
  for (const QFont& base : {QApplication::font(), QFont(QStringLiteral("DejaVu Sans"))}) {
    const QFont chosen = ui::FontForStringTable(base);
    EXPECT_EQ(Undrawn(chosen, korean), "")
        << base.family().toStdString() << " gave " << chosen.family().toStdString();
  }
  // English texts keep a font that draws them; the fixed Korean message has a family too.
  ASSERT_TRUE(ui::SetStringLanguage("en"));
  const QFont latin(QStringLiteral("DejaVu Sans"));
  // A font that already covers the texts comes back unchanged.
  EXPECT_EQ(ui::FontForStringTable(latin), latin);
  const QString fixed = QString::fromUtf8(OPTION_NOT_APPLIED_TEXT);
  EXPECT_EQ(Undrawn(ui::FontCovering(latin, fixed), fixed), "");
}

// The labels of the menu template, in order.
std::vector<std::string> TemplateLabels() {
  std::vector<std::string> labels;
  QFile file(":/menus/128.txt");
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).chopped(1);
    // Popup headings are left out, as the test compares only the items inside them.
    if (line.contains('\t') && !line.startsWith("POPUP"))
      labels.push_back(line.section('\t', 1).toStdString());
  }
  return labels;
}

TEST(KoreanMode, MenusAndCaptionsComeFromTheKoreanTableAndMissingIdsFromEnglish) {
  const StringLanguageRestorer restorer;
  ASSERT_TRUE(ui::SetStringLanguage("en"));
  // Loaded while English is set; the labels follow the language current at the time of the call.
  const std::vector<MenuPopup> english = LoadMenuResource();
  std::vector<std::string> labels;
  for (const MenuPopup& popup : english)
    for (const MenuItem& item : popup.items)
      if (item.id != 0) labels.push_back(item.label);
  // Comparing whole vectors checks the order and the number of items as well as the words.
  EXPECT_EQ(labels, TemplateLabels()) << "the English menu is the template's, word for word";

  ASSERT_TRUE(ui::SetStringLanguage("ko"));
  const std::vector<MenuPopup> korean = LoadMenuResource();
  const std::map<unsigned, QString> table = TextsOf(":/strings/ko.txt");
  // Both menus are indexed with the same p and i below, so their shapes must match first.
  ASSERT_EQ(korean.size(), english.size());
  std::size_t fromTable = 0;
  for (std::size_t p = 0; p < korean.size(); ++p) {
    ASSERT_EQ(korean[p].items.size(), english[p].items.size());
    for (std::size_t i = 0; i < korean[p].items.size(); ++i) {
      const MenuItem& item = korean[p].items[i];
      auto it = table.find(item.id);
      if (it == table.end()) {
        EXPECT_EQ(item.label, english[p].items[i].label) << "no Korean text: the English label";
        continue;
      }
      ++fromTable;
      // The expected label is built from the English label and the table's text together, because
      // the English one carries the underline mark.
      EXPECT_EQ(item.label, MenuLabel(english[p].items[i].label, it->second.toStdString()));
    }
  }
  // Without this count the loop would also pass if no id were ever found in the table.
  EXPECT_GT(fromTable, 30u) << "the call and view commands have texts in the Korean table";
  // The Korean table names most commands in the menu's own words: the underline stays.
  EXPECT_EQ(korean[1].items[0].label, "&Dial");
  EXPECT_EQ(korean[3].items[4].label, "Clear Info View") << "the Korean table's words";
  EXPECT_EQ(english[3].items[4].label, "Clear InfoView");
  EXPECT_EQ(korean[0].items[0].label, "Log In") << "an id the table lacks";

  CWidgetUi widgets;
  // The callback only reads the caption and enters nothing, and the call below then returns
  // IDCANCEL. Korean is still set at this point.
  dialog_test::DialogAnswers answers([](CConsoleDialog& dialog) {
    EXPECT_EQ(dialog.GetWidget()->windowTitle(), QString::fromUtf8("부재 시 착신 전환 번호:"));
  });
  std::string number;
  EXPECT_EQ(widgets.ForwardNumber(&number), IDCANCEL);
  EXPECT_EQ(ui::LoadString(IDS_APP_TITLE), "Harborline Operator");
}

}  // namespace
