/*
 * Looks up user interface texts by number in the table of the current language and falls back to
 * English for ids it lacks. The tables are text resources that ReadTable parses. All state sits in
 * one object behind a mutex, and the readers call EnsureLoaded under that lock, so the first of
 * them picks the system language unless SetStringLanguage has already chosen one.
 */
#include "ui/strings.h"

#include <QFile>
#include <QLocale>
#include <map>
#include <mutex>

namespace ui {
namespace {

using Table = std::map<UINT, std::string>;

QString TablePath(const std::string& language) {
  return QStringLiteral(":/strings/%1.txt").arg(QString::fromStdString(language));
}

// A backslash with n or t gives a line break or a tab, and before another character it gives that
// character, so two backslashes make one. A single backslash at the end of the text is kept.
std::string Unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
  }
  return out;
}

bool ReadTable(const std::string& language, Table* table) {
  QFile file(TablePath(language));
  if (!file.open(QIODevice::ReadOnly)) return false;
  while (!file.atEnd()) {
    std::string line = file.readLine().toStdString();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first tab separates id and text; later ones belong to the text.
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const UINT id = static_cast<UINT>(std::strtoul(line.substr(0, tab).c_str(), nullptr, 10));
    // A field that is not a number reads as 0 and is skipped. When an id is repeated, the later
    // line wins.
    if (id != 0) (*table)[id] = Unescape(line.substr(tab + 1));
  }
  return true;
}

struct State {
  std::mutex mutex;
  std::string language;
  Table table;
  // The English table, for the ids the language's table lacks; empty for English itself.
  Table english;
  bool loaded = false;
};

State& TheState() {
  static State state;
  return state;
}

// The caller holds the lock.
void Use(State& state, const std::string& language, Table table) {
  Table english;
  if (language != "en") ReadTable("en", &english);
  state.language = language;
  state.table = std::move(table);
  state.english = std::move(english);
  state.loaded = true;
}

// Loads the table of the system language, or English, on first use (the caller holds the lock).
void EnsureLoaded(State& state) {
  if (state.loaded) return;
  // A system locale of de_DE asks for the table "de".
  const std::string system = QLocale::system().name().section('_', 0, 0).toStdString();
  Table table;
  if (!system.empty() && ReadTable(system, &table)) {
    Use(state, system, std::move(table));
  } else {
    ReadTable("en", &table);
    Use(state, "en", std::move(table));
  }
}

// The pointer leads into the tables, which Use replaces, so callers copy the text before they
// release the lock.
const std::string* Find(const State& state, UINT id) {
  for (const Table* table : {&state.table, &state.english}) {
    auto it = table->find(id);
    if (it != table->end()) return &it->second;
  }
  return nullptr;
}

}  // namespace

std::string StringLanguage() {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  EnsureLoaded(state);
  return state.language;
}

bool SetStringLanguage(const std::string& language) {
  Table table;
  // The table is read before anything is changed, so an unknown language leaves the current one in
  // use.
  if (!ReadTable(language, &table)) return false;
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  Use(state, language, std::move(table));
  return true;
}

bool LoadString(UINT id, std::string* text) {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  EnsureLoaded(state);
  const std::string* found = Find(state, id);
  text->assign(found ? *found : std::string());
  return found != nullptr;
}

std::string StringTableText() {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  EnsureLoaded(state);
  std::string all;
  for (const auto& entry : state.table) all += entry.second;
  // An English text is added only when the language has none for that id, so each id contributes
  // once.
  for (const auto& [id, text] : state.english)
    if (!state.table.count(id)) all += text;
  return all;
}

std::string LoadString(UINT id) {
  std::string text;
  LoadString(id, &text);
  return text;
}

}  // namespace ui
