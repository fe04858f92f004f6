/*
 * Follows a package's relationships from its root to the workbook part and on to styles, shared
 * texts and worksheets, parsing each with an event handler that collects what is needed. Styles
 * come before sheets, because only a cell's style tells a date from a number. Shared texts are
 * read on another thread meanwhile, so text cells first hold an index and are resolved once that
 * thread is joined. Large sheets are cut into pieces, parsed side by side and joined again, with a
 * single parse to fall back on.
 */
#include "xlsx_reader.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "cell_address.h"
#include "package.h"
#include "text_form.h"

namespace excel {

namespace {

// Between the 1904 and the 1900 date system.
constexpr double kDate1904Offset = 1462;

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
std::string_view TypeName(std::string_view relationshipType) {
  return relationshipType.substr(relationshipType.rfind('/') + 1);
}

// Accepts only a number that fills the whole text: "", "-1" and "12x" fail, as does a value too
// large for T. A failure may still have changed out, since "12x" leaves 12 there, so a caller that
// goes on must set its own default.
template <class T>
bool ParseUnsigned(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

struct Relationship {
  std::string type;  // the last segment of the type URI: "worksheet", "sharedStrings"
  std::string target;
};

// Gathers one relationships part, keyed by id, with targets resolved against the part they belong
// to. External targets are left out, so looking up their ids gives null.
class RelationshipsHandler : public XmlHandler {
 public:
  explicit RelationshipsHandler(std::string sourcePart) : m_source(std::move(sourcePart)) {}

  void Start(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    auto id = Attribute(attributes, "Id");
    auto type = Attribute(attributes, "Type");
    auto target = Attribute(attributes, "Target");
    if (!id || !type || !target) return Fail(Status::Damaged);
    if (Attribute(attributes, "TargetMode").value_or("") == "External") return;
    m_relationships[std::string(*id)] = {std::string(TypeName(*type)),
                                         Package::ResolveTarget(m_source, *target)};
  }

  // Gives the first match in the order of the ids as text, where "rId10" sorts before "rId2", not
  // in file order.
  const Relationship* FindType(std::string_view type) const {
    for (const auto& [id, relationship] : m_relationships) {
      if (relationship.type == type) return &relationship;
    }
    return nullptr;
  }
  const Relationship* Find(const std::string& id) const {
    auto it = m_relationships.find(id);
    return it == m_relationships.end() ? nullptr : &it->second;
  }

 private:
  std::string m_source;
  std::map<std::string, Relationship> m_relationships;
};

// Keeps the sheets in tab order, charts and other kinds included, because the active tab is a
// position in that full list.
class WorkbookHandler : public XmlHandler {
 public:
  struct Sheet {
    std::string name;
    std::string relationshipId;
  };

  void Start(std::string_view name, const char** attributes) override {
    // Only the first element is tested: a part with another root is well-formed XML but no
    // workbook.
    if (!m_rootSeen) {
      m_rootSeen = true;
      if (name != "workbook") return Fail(Status::NotWorkbook);
    }
    if (name == "workbookPr") {
      auto flag = Attribute(attributes, "date1904").value_or("0");
      m_date1904 = flag == "1" || flag == "true";
    } else if (name == "workbookView") {
      // An unreadable tab number is no reason to refuse the book; the reset also clears digits
      // taken from something like "2x".
      if (!ParseUnsigned(Attribute(attributes, "activeTab").value_or("0"), m_activeTab)) {
        m_activeTab = 0;
      }
    } else if (name == "sheet") {
      auto sheetName = Attribute(attributes, "name");
      auto id = Attribute(attributes, "id");  // r:id
      if (!sheetName || !id) return Fail(Status::Damaged);
      m_sheets.push_back({DecodeEscapes(*sheetName), std::string(*id)});
    }
  }

  bool m_rootSeen = false;
  bool m_date1904 = false;
  std::size_t m_activeTab = 0;
  std::vector<Sheet> m_sheets;
};

// Collects the text of <t> elements inside one item, leaving out phonetic runs (<rPh>).
class RichText {
 public:
  void Start(std::string_view name) {
    // Counted rather than flagged, so that text stays left out until the outermost phonetic run
    // has ended.
    if (name == "rPh") ++m_phonetic;
    if (name == "t" && m_phonetic == 0) m_inText = true;
  }
  void End(std::string_view name) {
    if (name == "rPh" && m_phonetic > 0) --m_phonetic;
    if (name == "t") m_inText = false;
  }
  void Text(std::string_view text) {
    if (m_inText) m_text += text;
  }
  // Escapes are decoded only once the text is complete, since one may be split between two Text
  // calls. Clearing the buffer readies the object for the next item.
  std::string Take() {
    std::string text = DecodeEscapes(m_text);
    m_text.clear();
    return text;
  }

 private:
  std::string m_text;
  int m_phonetic = 0;
  bool m_inText = false;
};

// Adds one entry for each <si>, even an empty one, because cells refer to these texts by position.
// Skipping an item would shift all the texts after it.
class SharedStringsHandler : public XmlHandler {
 public:
  void Start(std::string_view name, const char**) override {
    if (name == "si") m_inItem = true;
    if (m_inItem) m_text.Start(name);
  }
  void End(std::string_view name) override {
    if (!m_inItem) return;
    m_text.End(name);
    if (name == "si") {
      m_strings.push_back(m_text.Take());
      m_inItem = false;
    }
  }
  void Text(std::string_view text) override {
    if (m_inItem) m_text.Text(text);
  }

  std::vector<std::string> m_strings;

 private:
  RichText m_text;
  bool m_inItem = false;
};

// A number format shows a date or time when it has date or time letters outside quoted text,
// escapes and bracketed colours or conditions; [h], [mm], [ss] are elapsed times.
bool IsDateFormatCode(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    if (c == '"') {
      // Jumps to the closing quote, so the letters in "0 \"days\"" do not count; an unclosed quote
      // takes in the rest of the code.
      i = code.find('"', i + 1);
      if (i == std::string_view::npos) return false;
    } else if (c == '\\' || c == '_' || c == '*') {
      // These three take the next character as an operand: shown as it is, used for its width, or
      // repeated as fill. In "0_d" the d is therefore no day.
      ++i;
    } else if (c == '[') {
      std::size_t close = code.find(']', i);
      if (close == std::string_view::npos) return false;
      std::string_view inner = code.substr(i + 1, close - i - 1);
      // "[hh]" holds nothing but time letters and settles the matter; "[Red]" does not and is
      // skipped whole, or its d would count as a day.
      if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos) {
        return true;
      }
      i = close;
    } else {
      // Setting bit 0x20 turns an ASCII capital into its small letter: 'D' (0x44) becomes 'd'
      // (0x64).
      switch (c | 0x20) {
        case 'd':
        case 'm':
        case 'y':
        case 'h':
        case 's': return true;
        default: break;
      }
    }
  }
  return false;
}

// Built-in formats are known by number alone, as files usually give no code for them. The first
// range includes 22, which the writer gives its dates.
bool IsBuiltInDateFormat(unsigned id) {
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
         (id >= 50 && id <= 58);
}

// Builds a list with one flag for each xf inside cellXfs, in file order, so that a cell's "s"
// attribute indexes it directly. The xf elements of cellStyleXfs must stay out or the positions
// shift. Custom formats have to come before cellXfs, as they do in the schema's order, because
// each xf is judged as it is met.
class StylesHandler : public XmlHandler {
 public:
  void Start(std::string_view name, const char** attributes) override {
    if (name == "numFmt") {
      unsigned id = 0;
      if (ParseUnsigned(Attribute(attributes, "numFmtId").value_or(""), id) &&
          IsDateFormatCode(Attribute(attributes, "formatCode").value_or(""))) {
        m_customDates.insert(id);
      }
    } else if (name == "cellXfs") {
      m_inCellXfs = true;
    } else if (name == "xf" && m_inCellXfs) {
      unsigned id = 0;
      ParseUnsigned(Attribute(attributes, "numFmtId").value_or("0"), id);
      m_xfIsDate.push_back(m_customDates.count(id) ? true : IsBuiltInDateFormat(id));
    }
  }
  void End(std::string_view name) override {
    if (name == "cellXfs") m_inCellXfs = false;
  }

  std::vector<bool> m_xfIsDate;

 private:
  std::set<unsigned> m_customDates;
  bool m_inCellXfs = false;
};

// Follows row, cell and value elements through a few flags: a cell's place, type and style are
// taken at its start tag, its text is gathered in between, and the value is stored at its end tag.
// The style flags and the store are held by reference and must outlive the handler.
class SheetHandler : public XmlHandler {
 public:
  // Shared texts go in by their index; the caller resolves them once they are read.
  SheetHandler(const std::vector<bool>& xfIsDate, bool date1904, CellStore& cells)
      : m_xfIsDate(xfIsDate), m_date1904(date1904), m_cells(cells) {}

  // A row without "r" follows the one before it, which a piece of the sheet alone cannot know.
  bool SawRowWithoutIndex() const { return m_rowWithoutIndex; }

  void Start(std::string_view name, const char** attributes) override {
    if (m_inCell) return StartInCell(name);
    if (name == "row") {
      // The default for a row without "r": after row 5 it is row 6.
      std::uint32_t row = m_row + 1;
      if (auto r = Attribute(attributes, "r")) {
        if (!ParseUnsigned(*r, row)) return Fail(Status::Damaged);
      } else {
        m_rowWithoutIndex = true;
      }
      if (row < 1 || row > kMaxRows) return Fail(Status::Damaged);
      m_row = row;
      m_nextColumn = 1;
    } else if (name == "c") {
      StartCell(attributes);
    }
  }

  void End(std::string_view name) override {
    if (!m_inCell) return;
    if (name == "c") return EndCell();
    if (name == "v") m_inValue = false;
    if (m_inInline) m_inline.End(name);
    if (name == "is") m_inInline = false;
  }

  void Text(std::string_view text) override {
    if (m_inValue) m_value += text;
    if (m_inInline) m_inline.Text(text);
  }

 private:
  void StartCell(const char** attributes) {
    m_inCell = true;
    m_value.clear();
    m_hasValue = m_hasInline = false;
    // A cell without "r" takes the column after the last one in its row. One with "r" is placed by
    // that address alone, row included.
    CellAddress address{m_row, m_nextColumn};
    if (auto r = Attribute(attributes, "r")) {
      auto parsed = ParseCellAddress(*r);
      if (!parsed) return Fail(Status::Damaged);
      address = parsed.value;
    }
    // Row 0 arises when a cell without an address comes before any row element.
    if (address.row == 0 || address.column > kMaxColumns) return Fail(Status::Damaged);
    m_cellRow = address.row;
    m_cellColumn = address.column;
    // Keeps counting from a given address: after C7 the next cell without one falls in column 4.
    m_nextColumn = address.column + 1;
    m_type = std::string(Attribute(attributes, "t").value_or("n"));
    std::size_t style = 0;
    // A style that cannot be read or lies past the list makes the cell a plain number rather than
    // an error.
    m_isDateStyle = ParseUnsigned(Attribute(attributes, "s").value_or("0"), style) &&
                    style < m_xfIsDate.size() && m_xfIsDate[style];
  }

  void StartInCell(std::string_view name) {
    if (name == "v") {
      m_inValue = m_hasValue = true;
    } else if (name == "is") {
      m_inInline = m_hasInline = true;
    } else if (m_inInline) {
      m_inline.Start(name);
    }
  }

  // Chooses the value by the cell's type, now that all its text has arrived. A cell with no
  // content for its type is stored as an empty value.
  void EndCell() {
    m_inCell = m_inValue = m_inInline = false;
    Value value;
    if (m_type == "inlineStr") {
      if (m_hasInline) value = Value::Text(m_inline.Take());
    } else if (!m_hasValue) {
      // a blank cell that only carries formatting
    } else if (m_type == "s") {
      std::uint32_t index = 0;
      // Only the form of the index is checked here, as the texts may still be loading on another
      // thread; ResolveShared looks it up later. The value CellStore sets aside as kNoSharedText
      // cannot serve as an index.
      if (!ParseUnsigned(m_value, index) || index == CellStore::kNoSharedText) {
        return Fail(Status::Damaged);
      }
      // Returns at once, since the Set at the end would store an empty value in the same cell.
      return m_cells.SetShared(m_cellRow, m_cellColumn, index);
    } else if (m_type == "str") {
      value = Value::Text(DecodeEscapes(m_value));
    } else if (m_type == "b") {
      value = Value::Boolean(m_value == "1" || m_value == "true");
    } else if (m_type == "e") {
      value = Value::Error(m_value);
    } else if (m_type == "d") {
      // This type holds a date written as text rather than a serial number, so the 1904 offset
      // does not apply.
      auto serial = ParseDateSerial(m_value);
      if (!serial) return Fail(Status::Damaged);
      value = Value::Date(*serial);
    } else {
      auto number = ParseNumber(m_value);
      if (!number) return Fail(Status::Damaged);
      // Serial 0 of a 1904 workbook becomes 1462, which is 1 January 1904 in the 1900 system.
      // Plain numbers are never shifted.
      value = m_isDateStyle ? Value::Date(*number + (m_date1904 ? kDate1904Offset : 0))
                            : Value::Number(*number);
    }
    m_cells.Set(m_cellRow, m_cellColumn, std::move(value));
  }

  const std::vector<bool>& m_xfIsDate;
  bool m_date1904;
  CellStore& m_cells;

  std::uint32_t m_row = 0;
  bool m_rowWithoutIndex = false;
  std::uint32_t m_nextColumn = 1;
  bool m_inCell = false, m_inValue = false, m_inInline = false;
  bool m_hasValue = false, m_hasInline = false, m_isDateStyle = false;
  std::uint32_t m_cellRow = 0, m_cellColumn = 0;
  std::string m_type;
  std::string m_value;
  RichText m_inline;
};

// Passes on the events of one piece of a split sheet: those before the sheetData element only
// for the first piece, those after it only for the last, so each comes once as in the whole.
class PieceFilter : public XmlHandler {
 public:
  PieceFilter(XmlHandler& inner, bool first, bool last)
      : m_inner(inner), m_first(first), m_last(last) {}

  void Start(std::string_view name, const char** attributes) override {
    // Tested before the depth rises, so the sheetData start tag itself reaches only the first
    // piece's handler. End lowers the depth before its test, so the end tag reaches only the last
    // one's.
    if (Passes()) m_inner.Start(name, attributes);
    if (name == "sheetData" && m_depth++ == 0) m_seen = true;
    Relay();
  }
  void End(std::string_view name) override {
    if (name == "sheetData" && m_depth > 0) --m_depth;
    if (Passes()) m_inner.End(name);
    Relay();
  }
  void Text(std::string_view text) override {
    if (Passes()) m_inner.Text(text);
    Relay();
  }

 private:
  // Inside sheetData everything passes; before it only the first piece passes events on, after it
  // only the last.
  bool Passes() const { return m_depth > 0 || (m_seen ? m_last : m_first); }
  void Relay() {
    // The parser knows only this filter, so a failure of the inner handler has to be copied to it.
    if (m_inner.HandlerStatus() != Status::Ok) Fail(m_inner.HandlerStatus());
  }

  XmlHandler& m_inner;
  bool m_first, m_last;
  int m_depth = 0;
  bool m_seen = false;
};

// Starts work on a thread of its own, or runs it here when no thread can be had.
template <class Work>
std::jthread StartBeside(const Work& work) {
  try {
    // The thread works on its own copy of the callable, but whatever that captured by reference
    // must live until the thread is joined.
    return std::jthread(work);
  } catch (const std::system_error&) {
    // The work is finished before this returns, and the empty thread given back is not joinable.
    work();
    return {};
  }
}

// A sheet's XML cut at row starts: the text up to and with the sheetData start tag, the rows in
// pieces, and the rest from the sheetData end tag on.
struct SheetPieces {
  // All of these are views into the sheet's XML, which must stay alive and unchanged while they
  // are used.
  std::string_view head;
  std::vector<std::string_view> rows;
  std::string_view tail;
};

// Tells a whole tag name from the start of a longer one, as "row" from "rowBreaks".
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

// Nothing when the text has what a cut could fall into: comments, CDATA, processing
// instructions, declarations.
std::optional<SheetPieces> CutSheet(std::string_view xml, std::size_t count) {
  if (xml.find("<!") != std::string_view::npos) return std::nullopt;
  // One "<?" is allowed, within the first three bytes after the start, which leaves room for a
  // byte order mark before the XML declaration.
  const std::size_t declaration = xml.find("<?");
  if (declaration != std::string_view::npos &&
      (declaration > 3 || xml.find("<?", declaration + 2) != std::string_view::npos))
    return std::nullopt;
  // The sheetData start tag and its prefix, if any.
  std::size_t name = xml.find("sheetData");
  std::size_t open = std::string_view::npos;
  // Looks for the name as a real start tag, right after '<' or after '<' and a prefix. The same
  // letters in an end tag, an attribute or a longer name are passed over.
  for (; name != std::string_view::npos; name = xml.find("sheetData", name + 1)) {
    std::size_t i = name;
    // In "<x:sheetData" this steps back over the colon and the x, so that the character before i
    // is the '<'.
    if (i > 0 && xml[i - 1] == ':')
      for (--i; i > 0 && IsNameChar(xml[i - 1]);) --i;
    if (i > 0 && xml[i - 1] == '<' && name + 9 < xml.size() && !IsNameChar(xml[name + 9])) {
      open = i - 1;
      break;
    }
  }
  if (open == std::string_view::npos) return std::nullopt;
  const std::string prefix(xml.substr(open + 1, name - open - 1));  // "" or "x:"
  // Attribute values may hold '>' but not '<'; the tag ends at the first '>' outside quotes.
  std::size_t close = name + 9;
  for (char quote = 0; close < xml.size(); ++close) {
    const char c = xml[close];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  // A start tag that never closes cannot be cut, and "<sheetData/>" holds no rows.
  if (close >= xml.size() || xml[close - 1] == '/') return std::nullopt;
  const std::size_t end = xml.rfind("</" + prefix + "sheetData");
  if (end == std::string_view::npos || end <= close) return std::nullopt;

  SheetPieces pieces{xml.substr(0, close + 1), {}, xml.substr(end)};
  const std::string rowTag = "<" + prefix + "row";
  const std::string_view rows = xml.substr(close + 1, end - close - 1);
  std::size_t start = 0;
  for (std::size_t k = 1; k < count; ++k) {
    // Aims at equal shares and then moves on to the next row start: 9,000,000 bytes in two pieces
    // are cut at the first row from byte 4,500,000 on. Going from start + 1 keeps each cut beyond
    // the last one, even when a single row is longer than a share.
    std::size_t cut = std::max(start + 1, rows.size() / count * k);
    for (cut = rows.find(rowTag, cut); cut != std::string_view::npos;
         cut = rows.find(rowTag, cut + 1))
      if (cut + rowTag.size() < rows.size() && !IsNameChar(rows[cut + rowTag.size()]) &&
          rows[cut + rowTag.size()] != ':')
        break;
    // No row starts after this point, so the rest stays one piece and there are fewer than asked
    // for.
    if (cut == std::string_view::npos) break;
    pieces.rows.push_back(rows.substr(start, cut - start));
    start = cut;
  }
  pieces.rows.push_back(rows.substr(start));
  return pieces;
}

// Large sheets are read in pieces on several threads. Any piece that fails, or that cannot
// stand alone, sends the whole sheet through one parse, so the result is always that parse's.
constexpr std::uint64_t kPieceBytes = 4u << 20;
constexpr std::size_t kMaxPieces = 4;

// Fills *cells with a new store. The flags in xfIsDate must be complete by now and are shared by
// all the readers.
Status ReadSheet(Package& package, const std::string& part, const std::vector<bool>& xfIsDate,
                 bool date1904, std::unique_ptr<CellStore>* cells) {
  *cells = std::make_unique<CellStore>();
  const std::size_t threads =
      std::min<std::size_t>(kMaxPieces, std::thread::hardware_concurrency());
  // Sheets under 8 MiB are parsed straight from the package. hardware_concurrency may return 0
  // when it does not know, which also leads here.
  if (threads < 2 || package.SizeOf(part) < 2 * kPieceBytes) {
    SheetHandler handler(xfIsDate, date1904, **cells);
    return package.Parse(part, handler);
  }
  std::string xml;
  if (Status s = package.Read(part, &xml); s != Status::Ok) return s;
  // A sheet of 13 MiB on eight cores asks for 13 / 4 = 3 pieces; the clamp keeps the number
  // between one and the thread limit.
  const std::optional<SheetPieces> pieces =
      CutSheet(xml, std::clamp<std::size_t>(xml.size() / kPieceBytes, 1, threads));
  if (pieces && pieces->rows.size() > 1) {
    const std::size_t count = pieces->rows.size();
    std::vector<std::unique_ptr<CellStore>> stores(count);
    std::vector<Status> results(count, Status::Ok);
    std::vector<bool> standAlone(count, true);
    {
      // Leaving this scope destroys the threads, which joins them, so the results below are read
      // only after every piece is done.
      std::vector<std::jthread> readers;
      for (std::size_t k = 0; k < count; ++k)
        readers.push_back(StartBeside([&, k] {
          stores[k] = std::make_unique<CellStore>();
          SheetHandler handler(xfIsDate, date1904, *stores[k]);
          PieceFilter filter(handler, k == 0, k + 1 == count);
          // Head and tail go around each piece to make it a complete document with its namespaces
          // declared; the filter keeps their events from being handled more than once.
          results[k] = Package::ParseText({pieces->head, pieces->rows[k], pieces->tail}, filter);
          // Counting from row 1 is right for the first piece only. A later piece with an
          // unnumbered row would place it too high in the sheet.
          standAlone[k] = k == 0 || !handler.SawRowWithoutIndex();
        }));
    }
    bool whole = true;
    for (std::size_t k = 0; k < count; ++k)
      whole = whole && results[k] == Status::Ok && standAlone[k];
    if (whole) {
      *cells = std::move(stores[0]);
      // Appended in the order of the cuts, so the cells keep the order they have in the file.
      for (std::size_t k = 1; k < count; ++k) (*cells)->Append(std::move(*stores[k]));
      return Status::Ok;
    }
    *cells = std::make_unique<CellStore>();
  }
  SheetHandler handler(xfIsDate, date1904, **cells);
  return Package::ParseText({xml}, handler);
}

}  // namespace

// Checks the package step by step, from the root relationships to the sheets. NotWorkbook means it
// leads to no workbook part; Damaged means the workbook is there but cannot be followed.
Result<BookData> ReadXlsx(const std::filesystem::path& path, const ReadLimits& limits) {
  auto opened = Package::Open(path, limits);
  if (!opened) return {opened.status, {}};
  Package& package = *opened.value;

  if (!package.Has("_rels/.rels")) return {Status::NotWorkbook, {}};
  RelationshipsHandler root("");
  if (Status s = package.Parse("_rels/.rels", root); s != Status::Ok) return {s, {}};
  const Relationship* office = root.FindType("officeDocument");
  if (office == nullptr || office->target.empty() || !package.Has(office->target)) {
    return {Status::NotWorkbook, {}};
  }
  const std::string workbookPart = office->target;

  WorkbookHandler workbook;
  if (Status s = package.Parse(workbookPart, workbook); s != Status::Ok) return {s, {}};
  RelationshipsHandler parts(workbookPart);
  std::string partsName = Package::RelationshipsPart(workbookPart);
  if (!package.Has(partsName)) return {Status::Damaged, {}};
  if (Status s = package.Parse(partsName, parts); s != Status::Ok) return {s, {}};

  // The shared texts are read beside the sheets, through a second handle on the file.
  SharedStringsHandler strings;
  // The thread writes these and they may be read only after the join. They are declared before
  // stringsReader so that, on an early return, its destructor joins the thread before they are
  // destroyed.
  Status stringsStatus = Status::Ok;
  std::uint64_t stringsBytes = 0;
  std::jthread stringsReader;
  if (const Relationship* r = parts.FindType("sharedStrings")) {
    stringsReader = StartBeside([&, part = r->target] {
      auto second = Package::Open(path, limits);
      stringsStatus = second ? second.value->Parse(part, strings) : second.status;
      if (second) stringsBytes = second.value->BytesRead();
    });
  }
  StylesHandler styles;
  if (const Relationship* r = parts.FindType("styles"); r != nullptr && package.Has(r->target)) {
    if (Status s = package.Parse(r->target, styles); s != Status::Ok) return {s, {}};
  }

  BookData book;
  for (std::size_t i = 0; i < workbook.m_sheets.size(); ++i) {
    const auto& sheet = workbook.m_sheets[i];
    const Relationship* r = parts.Find(sheet.relationshipId);
    // Each listed sheet must have its relationship, even one of a kind that is skipped below.
    if (r == nullptr) return {Status::Damaged, {}};
    // Chart, dialog and macro sheets are not worksheets.
    if (r->type != "worksheet") continue;
    // The active tab counts all sheets but the book holds only worksheets: with a worksheet, a
    // chart and a worksheet, tab 2 becomes index 1. If the active tab is itself skipped,
    // book.active keeps its initial value.
    if (i == workbook.m_activeTab) book.active = book.sheets.size();
    std::unique_ptr<CellStore> cells;
    if (Status s = ReadSheet(package, r->target, styles.m_xfIsDate, workbook.m_date1904, &cells);
        s != Status::Ok)
      return {s, {}};
    book.sheets.push_back({sheet.name, std::move(cells)});
  }
  // There is nothing to join when the workbook has no shared texts or when they were read on this
  // thread.
  if (stringsReader.joinable()) stringsReader.join();
  if (stringsStatus != Status::Ok) return {stringsStatus, {}};
  // Each handle counts only its own bytes, so the two together could exceed the limit without
  // either noticing.
  if (package.BytesRead() + stringsBytes > limits.maxPackageBytes) return {Status::TooLarge, {}};
  // Without a shared texts part the list is empty, and sheets are still checked against it.
  for (SheetData& sheet : book.sheets)
    if (!sheet.cells->ResolveShared(strings.m_strings)) return {Status::Damaged, {}};
  // A workbook made up only of charts or other skipped sheets ends here.
  if (book.sheets.empty()) return {Status::Damaged, {}};
  return {Status::Ok, std::move(book)};
}

}  // namespace excel
