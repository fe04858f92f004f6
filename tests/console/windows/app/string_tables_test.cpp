#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <set>
#include <string>

#include "console/string_ids.h"
#include "ui/message_box.h"
#include "ui/strings.h"

namespace {

std::set<unsigned> IdsOf(const QString& path) {
  std::set<unsigned> ids;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  while (!file.atEnd()) {
    const QByteArray line = file.readLine();
    if (line.startsWith('#') || !line.contains('\t')) continue;
    ids.insert(line.left(line.indexOf('\t')).toUInt());
  }
  return ids;
}

TEST(StringTables, EveryLanguageHasTheSameIds) {
  const QStringList tables = QDir(":/strings").entryList({"*.txt"});
  ASSERT_GE(tables.size(), 2);
  const std::set<unsigned> english = IdsOf(":/strings/en.txt");
  EXPECT_TRUE(english.count(IDS_APP_TITLE));
  for (const QString& table : tables) {
    EXPECT_EQ(IdsOf(":/strings/" + table), english) << table.toStdString();
  }
}

// The language is the process's: the next test sees the one it found.
class StringLanguageRestorer {
 public:
  ~StringLanguageRestorer() { ui::SetStringLanguage(m_language); }

 private:
  std::string m_language = ui::StringLanguage();
};

TEST(StringTables, EveryIdTheCodeShowsHasItsTextInEveryLanguage) {
  struct Shown {
    const char* name;
    unsigned id, first, count;
  };
#define SHOWN_ID(name, id, first, count) {#name, id, first, count},
  const Shown shown[] = {CONSOLE_STRING_IDS(SHOWN_ID)};
#undef SHOWN_ID
  const QStringList tables = QDir(":/strings").entryList({"*.txt"});
  ASSERT_GE(tables.size(), 2);
  for (const QString& table : tables) {
    const std::set<unsigned> ids = IdsOf(":/strings/" + table);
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
  EXPECT_NE(ui::LoadString(10133), "Initializing...");
  EXPECT_EQ(ui::LoadString(IDS_APP_TITLE), "Harborline Operator");
}

}  // namespace
