/*
 * Holds registry keys as a tree of nodes and converts that tree to and from text. Parse cuts the
 * text into lines, turns section lines into keys through CanonicalPath and CreateKey, and stores
 * value lines in the key named last; Write walks the nodes and produces lines that Parse accepts.
 * Both lookups, of subkeys and of values, go through FoldName, while the name as first written is
 * kept beside the folded one. FindKey and CreateKey split paths at each backslash and expect them
 * canonical already, so outside paths need CanonicalPath first.
 */
#include "registry_tree.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace win::detail {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Bytes from 0x80 up are not control bytes here, so UTF-8 text passes through unescaped.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The carriage return is dropped only at the end, which lets files with CRLF line ends parse.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

std::string_view LastName(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// "text" with every byte that is not plain printable text escaped, so any byte round-trips.
void WriteQuoted(std::string& out, std::string_view bytes) {
  out += '"';
  for (const char ch : bytes) {
    // The unsigned copy keeps the table index in WriteQuoted within 0 to 15; a negative char
    // shifted right would index before the table.
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsControl(c)) {
          out += "\\x";
          out += kHexDigits[c >> 4];
          out += kHexDigits[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// Reads a quoted text at the start of *text and removes it from *text.
bool ReadQuoted(std::string_view* text, std::string* out) {
  // Works on a copy, so *text moves on only when the closing quote is found. After a failure *out
  // may hold the part already decoded.
  std::string_view in = *text;
  if (in.empty() || in.front() != '"') return false;
  in.remove_prefix(1);
  out->clear();
  while (!in.empty()) {
    const char ch = in.front();
    in.remove_prefix(1);
    if (ch == '"') {
      *text = in;
      return true;
    }
    if (ch != '\\') {
      *out += ch;
      continue;
    }
    if (in.empty()) return false;
    const char esc = in.front();
    in.remove_prefix(1);
    switch (esc) {
      case '"': *out += '"'; break;
      case '\\': *out += '\\'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'x': {
        // Takes exactly two digits, so \x41B reads as the byte 0x41 followed by the letter B.
        if (in.size() < 2) return false;
        const int hi = HexValue(in[0]);
        const int lo = HexValue(in[1]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        in.remove_prefix(2);
        break;
      }
      default: return false;
    }
  }
  return false;
}

void WriteHex(std::string& out, const std::vector<BYTE>& data) {
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += kHexDigits[data[i] >> 4];
    out += kHexDigits[data[i] & 0xF];
  }
}

// Reads pairs of digits parted by commas, with blanks allowed around each pair: "01, ff" gives the
// bytes 0x01 and 0xff. Empty text is valid and gives no bytes, but a comma must be followed by
// another pair, so "01," fails.
bool ReadHexBytes(std::string_view text, std::vector<BYTE>* out) {
  out->clear();
  text = Trim(text);
  while (!text.empty()) {
    if (text.size() < 2) return false;
    const int hi = HexValue(text[0]);
    const int lo = HexValue(text[1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<BYTE>(hi * 16 + lo));
    text = Trim(text.substr(2));
    if (text.empty()) break;
    if (text.front() != ',') return false;
    text = Trim(text.substr(1));
    if (text.empty()) return false;
  }
  return true;
}

// Both callers pass 8 as maxDigits, which is what keeps the sum within 32 bits. "1f" gives 1 * 16
// + 15 = 31.
bool ReadHexNumber(std::string_view text, std::size_t maxDigits, DWORD* out) {
  if (text.empty() || text.size() > maxDigits) return false;
  DWORD value = 0;
  for (const char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return false;
    value = value * 16 + static_cast<DWORD>(digit);
  }
  *out = value;
  return true;
}

// Picks the most readable form that loses nothing. The quoted form leaves out the final zero
// because ReadData puts it back, so text without that zero, and a REG_DWORD that is not four bytes
// long, fall through to the hex form with its type number.
void WriteData(std::string& out, const RegValue& value) {
  const auto& data = value.data;
  if (value.type == REG_SZ && !data.empty() && data.back() == 0) {
    WriteQuoted(out, std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
  } else if (value.type == REG_DWORD && data.size() == 4) {
    // The lowest byte comes first: 01 02 00 00 becomes dword:00000201. The last byte is cast
    // before its shift because 0x80 or more, shifted by 24, would not fit a signed int.
    const DWORD number =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", number);
    out += text;
  } else if (value.type == REG_BINARY) {
    out += "hex:";
    WriteHex(out, data);
  } else {
    char text[24];
    std::snprintf(text, sizeof text, "hex(%x):", value.type);
    out += text;
    WriteHex(out, data);
  }
}

bool ReadData(std::string_view text, RegValue* value) {
  if (!text.empty() && text.front() == '"') {
    std::string chars;
    // Anything but blanks after the closing quote fails the value, so a stray quote in the middle
    // is not silently cut off.
    if (!ReadQuoted(&text, &chars) || !Trim(text).empty()) return false;
    value->type = REG_SZ;
    value->data.assign(chars.begin(), chars.end());
    value->data.push_back(0);
    return true;
  }
  if (text.starts_with("dword:")) {
    DWORD number = 0;
    if (!ReadHexNumber(text.substr(6), 8, &number)) return false;
    value->type = REG_DWORD;
    value->data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                   static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
    return true;
  }
  if (text.starts_with("hex:")) {
    value->type = REG_BINARY;
    return ReadHexBytes(text.substr(4), &value->data);
  }
  if (text.starts_with("hex(")) {
    // For "hex(2):61,00" close is 5, so the type is the one character at offset 4 and the bytes
    // start at offset 7. An empty type, as in "hex():", fails in ReadHexNumber.
    const std::size_t close = text.find("):");
    if (close == std::string_view::npos) return false;
    if (!ReadHexNumber(text.substr(4, close - 4), 8, &value->type) ||
        !ReadHexBytes(text.substr(close + 2), &value->data))
      return false;
    // Text read from a hand-made hex form ends in its zero like every other REG_SZ value.
    if (value->type == REG_SZ && (value->data.empty() || value->data.back() != 0))
      value->data.push_back(0);
    return true;
  }
  return false;
}

bool ReadValueLine(std::string_view line, RegValue* value) {
  // The sign @ stands for the value with the empty name, matching what WriteSection puts out.
  if (line.starts_with("@")) {
    value->name.clear();
    line.remove_prefix(1);
  } else if (!ReadQuoted(&line, &value->name)) {
    return false;
  }
  line = Trim(line);
  if (line.empty() || line.front() != '=') return false;
  return ReadData(Trim(line.substr(1)), value);
}

}  // namespace

// Only A to Z change, independent of the locale; names that differ in the case of a non-ASCII
// letter stay different.
std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Returns the reason on failure and nullopt on success, so a result that tests true means the path
// was refused. "\A\\B\" comes out as "A\B". After a refusal *out may hold the names accepted so
// far.
std::optional<std::string> CanonicalPath(std::string_view path, std::string* out) {
  out->clear();
  std::size_t depth = 0;
  while (!path.empty()) {
    const std::size_t slash = path.find('\\');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (name.empty()) continue;
    for (const char c : name) {
      if (IsControl(static_cast<unsigned char>(c))) return "a key name holds a control character";
    }
    if (name.size() > kMaxKeyNameLength) return "a key name is longer than 255 characters";
    // Counts only the names that are kept, so doubled backslashes do not use up depth.
    if (++depth > kMaxKeyDepth) return "a key is more than 512 levels deep";
    if (!out->empty()) *out += '\\';
    *out += name;
  }
  return std::nullopt;
}

RegistryTree::RegistryTree() : m_root(std::make_unique<RegKeyNode>()) {}

// Adds to what the tree already holds. A section that appears twice reopens the same key, and a
// value named twice keeps the later data. On failure the lines before the bad one remain in the
// tree, and the caller has to discard them.
std::optional<ParseProblem> RegistryTree::Parse(std::string_view text) {
  RegKeyNode* current = nullptr;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    // The writer ends every line; a last line without its end is what a cut-short file leaves.
    if (end == std::string_view::npos)
      return ParseProblem{number, "the file ends inside this line (cut short)"};
    // Trimmed before the control check below, which would otherwise reject the carriage return of
    // a CRLF line.
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end + 1);
    for (const char c : line) {
      if (c != '\t' && IsControl(static_cast<unsigned char>(c))) {
        char what[48];
        std::snprintf(what, sizeof what, "the line holds the control byte 0x%02x",
                      static_cast<unsigned char>(c));
        return ParseProblem{number, what};
      }
    }
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // This also catches a line that is a lone "[", so the size minus 2 below cannot wrap around.
      if (line.back() != ']') return ParseProblem{number, "a key's name has no closing bracket"};
      std::string path;
      if (auto why = CanonicalPath(line.substr(1, line.size() - 2), &path))
        return ParseProblem{number, *why};
      // Reached by "[]" and by names made only of backslashes, which CanonicalPath reduces to
      // nothing.
      if (path.empty()) return ParseProblem{number, "a key without a name"};
      bool created = false;
      current = &CreateKey(path, &created);
      continue;
    }
    if (!current) return ParseProblem{number, "a value before the first key"};
    RegValue value;
    if (!ReadValueLine(line, &value)) return ParseProblem{number, "a value that cannot be read"};
    current->values.Set(std::move(value));
  }
  return std::nullopt;
}

namespace {

// A key without values still gets its section line, so empty keys survive a round trip. The blank
// line at the end is for people; Parse skips it.
void WriteSection(std::string& out, std::string_view name, const RegKeyNode& key) {
  out += '[';
  out += name;
  out += "]\n";
  for (const RegValue& value : key.values.All()) {
    if (value.name.empty()) {
      out += '@';
    } else {
      WriteQuoted(out, value.name);
    }
    out += '=';
    WriteData(out, value);
    out += '\n';
  }
  out += '\n';
}

// The subkeys of key, each named name + '\\' + its own name (name + its own name when name is
// empty or already ends in the separator).
void WriteBelow(std::string& out, std::string& name, const RegKeyNode& key) {
  // One buffer serves the whole walk: each subkey appends its name and the resize cuts it back.
  // From "Software", of length 8, it grows to "Software\Classes" and returns to 8 before the next
  // sibling. The map order puts siblings in folded-name order, and a parent comes before its
  // children.
  const std::size_t length = name.size();
  for (const auto& [folded, sub] : key.subKeys) {
    if (!name.empty() && name.back() != '\\') name += '\\';
    name += sub->name;
    WriteSection(out, name, *sub);
    WriteBelow(out, name, *sub);
    name.resize(length);
  }
}

}  // namespace

std::string RegistryTree::Write(std::string_view under, std::string_view namePrefix) const {
  std::string out;
  const RegKeyNode* top = FindKey(under);
  if (!top) return out;
  std::string name(namePrefix);
  // The root gets no section line, since Parse refuses a key without a name. Any other top key is
  // written under namePrefix alone: with prefix "X", its subkey "a" becomes [X\a].
  if (top != m_root.get()) WriteSection(out, name, *top);
  WriteBelow(out, name, *top);
  return out;
}

// Walks down one name at a time and does not skip empty names, so a doubled backslash would be
// looked up as a key with an empty name. When a name is missing, storedPath keeps the part that
// was found.
const RegKeyNode* RegistryTree::FindKey(std::string_view path, std::string* storedPath) const {
  const RegKeyNode* key = m_root.get();
  if (storedPath) storedPath->clear();
  while (!path.empty()) {
    const std::size_t slash = path.find('\\');
    const auto it = key->subKeys.find(FoldName(path.substr(0, slash)));
    if (it == key->subKeys.end()) return nullptr;
    key = it->second.get();
    if (storedPath) {
      if (!storedPath->empty()) *storedPath += '\\';
      *storedPath += key->name;
    }
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return key;
}

// The cast only takes off the const that as_const added to reach the other overload.
RegKeyNode* RegistryTree::FindKey(std::string_view path) {
  return const_cast<RegKeyNode*>(std::as_const(*this).FindKey(path));
}

RegKeyNode& RegistryTree::CreateKey(std::string_view path, bool* created, std::string* storedPath) {
  RegKeyNode* key = m_root.get();
  *created = false;
  if (storedPath) storedPath->clear();
  while (!path.empty()) {
    const std::size_t slash = path.find('\\');
    const std::string_view name = path.substr(0, slash);
    // A new entry starts as a null pointer and must get its node before the walk goes on. An
    // existing key keeps the case of its first name.
    auto [it, inserted] = key->subKeys.try_emplace(FoldName(name));
    if (inserted) {
      it->second = std::make_unique<RegKeyNode>();
      it->second->name = std::string(name);
    }
    key = it->second.get();
    *created = inserted;
    if (storedPath) {
      if (!storedPath->empty()) *storedPath += '\\';
      *storedPath += key->name;
    }
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return *key;
}

std::vector<std::string> RegistryTree::SubKeyNames(std::string_view path) const {
  std::vector<std::string> names;
  if (const RegKeyNode* key = FindKey(path)) {
    for (const auto& [folded, sub] : key->subKeys) names.push_back(sub->name);
  }
  return names;
}

bool RegistryTree::HasSubKeys(std::string_view path) const {
  const RegKeyNode* key = FindKey(path);
  return key && !key->subKeys.empty();
}

void RegistryTree::DeleteTree(std::string_view path) {
  // Replacing the root node drops its values as well as its subkeys, and pointers obtained earlier
  // from FindKey no longer point to a live node.
  if (path.empty()) {
    m_root = std::make_unique<RegKeyNode>();
    return;
  }
  const std::size_t slash = path.rfind('\\');
  // A missing parent or key is passed over without notice; erasing a found one frees everything
  // below it through the owning pointers.
  RegKeyNode* parent =
      FindKey(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
  if (parent) parent->subKeys.erase(FoldName(LastName(path)));
}

}  // namespace win::detail

namespace win {

using detail::FoldName;

// The result points into m_values, so it should not be kept across a later Set or Remove.
const RegValue* RegValues::Find(std::string_view name) const {
  const auto it = m_index.find(FoldName(name));
  return it == m_index.end() ? nullptr : &m_values[it->second];
}

void RegValues::Set(RegValue value) {
  // The index stored for a new name is the current size, the position push_back is about to fill.
  // An existing value keeps its position and the case of its name; only type and data change.
  const auto [it, inserted] = m_index.try_emplace(FoldName(value.name), m_values.size());
  if (inserted) {
    m_values.push_back(std::move(value));
    return;
  }
  RegValue& existing = m_values[it->second];
  existing.type = value.type;
  existing.data = std::move(value.data);
}

bool RegValues::Remove(std::string_view name) {
  const auto it = m_index.find(FoldName(name));
  if (it == m_index.end()) return false;
  const std::size_t position = it->second;
  m_index.erase(it);
  m_values.erase(m_values.begin() + static_cast<std::ptrdiff_t>(position));
  // Later values have moved down one place, so their indexes must follow: after position 1 of
  // three is removed, index 2 becomes 1.
  for (auto& [folded, index] : m_index) {
    if (index > position) --index;
  }
  return true;
}

bool RegValues::GetString(std::string_view name, std::string* out) const {
  const RegValue* value = Find(name);
  if (!value || value->type != REG_SZ) return false;
  const auto* text = reinterpret_cast<const char*>(value->data.data());
  // Stops at the first zero or at the end of the data, so data lacking a zero is not overrun. A
  // null out only tests for presence and type.
  if (out) out->assign(text, strnlen(text, value->data.size()));
  return true;
}

bool RegValues::GetDword(std::string_view name, DWORD* out) const {
  const RegValue* value = Find(name);
  if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) return false;
  // Copies in the host's byte order, the same way SetDword stores it.
  if (out) std::memcpy(out, value->data.data(), sizeof(DWORD));
  return true;
}

void RegValues::SetString(std::string_view name, const std::string& data) {
  RegValue value{std::string(name), REG_SZ, std::vector<BYTE>(data.begin(), data.end())};
  // The stored zero is part of the data, and WriteData needs it to choose the quoted form.
  value.data.push_back(0);
  Set(std::move(value));
}

void RegValues::SetDword(std::string_view name, DWORD data) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&data);
  Set(RegValue{std::string(name), REG_DWORD, std::vector<BYTE>(bytes, bytes + sizeof data)});
}

}  // namespace win
