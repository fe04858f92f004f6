#include "registry_tree.h"

#include <cstdio>

#include "win/registry.h"

namespace win::detail {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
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
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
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
      case '"':
        *out += '"';
        break;
      case '\\':
        *out += '\\';
        break;
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      case 'x': {
        if (in.size() < 2) return false;
        const int hi = HexValue(in[0]);
        const int lo = HexValue(in[1]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        in.remove_prefix(2);
        break;
      }
      default:
        return false;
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

void WriteData(std::string& out, const RegValue& value) {
  const auto& data = value.data;
  if (value.type == REG_SZ && !data.empty() && data.back() == 0) {
    WriteQuoted(out, std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
  } else if (value.type == REG_DWORD && data.size() == 4) {
    const DWORD number = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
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
    value->data = {static_cast<BYTE>(number), static_cast<BYTE>(number >> 8), static_cast<BYTE>(number >> 16),
                   static_cast<BYTE>(number >> 24)};
    return true;
  }
  if (text.starts_with("hex:")) {
    value->type = REG_BINARY;
    return ReadHexBytes(text.substr(4), &value->data);
  }
  if (text.starts_with("hex(")) {
    const std::size_t close = text.find("):");
    if (close == std::string_view::npos) return false;
    if (!ReadHexNumber(text.substr(4, close - 4), 8, &value->type) ||
        !ReadHexBytes(text.substr(close + 2), &value->data))
      return false;
    // Text read from a hand-made hex form ends in its zero like every other REG_SZ value.
    if (value->type == REG_SZ && (value->data.empty() || value->data.back() != 0)) value->data.push_back(0);
    return true;
  }
  return false;
}

bool ReadValueLine(std::string_view line, RegValue* value) {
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

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

bool CanonicalPath(std::string_view path, std::string* out) {
  out->clear();
  while (!path.empty()) {
    const std::size_t slash = path.find('\\');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (name.empty()) continue;
    for (const char c : name) {
      if (IsControl(static_cast<unsigned char>(c))) return false;
    }
    if (!out->empty()) *out += '\\';
    *out += name;
  }
  return true;
}

bool RegistryTree::Parse(std::string_view text) {
  bool clean = true;
  RegKeyData* current = nullptr;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::string path;
      current = nullptr;
      if (line.back() != ']' || !CanonicalPath(line.substr(1, line.size() - 2), &path) || path.empty()) {
        clean = false;
        continue;
      }
      bool created = false;
      current = &CreateKey(path, &created);
      continue;
    }
    RegValue value;
    if (!current || !ReadValueLine(line, &value)) {
      clean = false;
      continue;
    }
    SetValue(*current, std::move(value));
  }
  return clean;
}

std::string RegistryTree::Write(std::string_view under, std::string_view namePrefix) const {
  std::string out;
  const auto writeKey = [&](const RegKeyData& key) {
    out += '[';
    out += namePrefix;
    out += std::string_view(key.path).substr(under.size());
    out += "]\n";
    for (const RegValue& value : key.values) {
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
  };
  const std::string folded = FoldName(under);
  if (const RegKeyData* top = FindKey(under)) writeKey(*top);
  const std::string below = folded.empty() ? std::string() : folded + '\\';
  for (auto it = m_keys.lower_bound(below); it != m_keys.end() && it->first.starts_with(below); ++it) {
    writeKey(it->second);
  }
  return out;
}

bool RegistryTree::KeyExists(std::string_view path) const { return path.empty() || FindKey(path); }

const RegKeyData* RegistryTree::FindKey(std::string_view path) const {
  const auto it = m_keys.find(FoldName(path));
  return it == m_keys.end() ? nullptr : &it->second;
}

RegKeyData* RegistryTree::FindKey(std::string_view path) {
  const auto it = m_keys.find(FoldName(path));
  return it == m_keys.end() ? nullptr : &it->second;
}

RegKeyData& RegistryTree::CreateKey(std::string_view path, bool* created) {
  RegKeyData* key = nullptr;
  std::string stored;
  std::size_t start = 0;
  *created = false;
  while (start <= path.size()) {
    std::size_t slash = path.find('\\', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view name = path.substr(start, slash - start);
    const std::string prefix(path.substr(0, slash));
    auto [it, inserted] = m_keys.try_emplace(FoldName(prefix));
    if (inserted) it->second.path = stored.empty() ? std::string(name) : stored + '\\' + std::string(name);
    key = &it->second;
    stored = key->path;
    *created = inserted;
    start = slash + 1;
  }
  return *key;
}

std::vector<std::string> RegistryTree::SubKeyNames(std::string_view path) const {
  const std::string prefix = path.empty() ? std::string() : FoldName(path) + '\\';
  std::vector<std::string> names;
  for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.starts_with(prefix); ++it) {
    if (it->first.find('\\', prefix.size()) == std::string::npos) {
      names.emplace_back(LastName(it->second.path));
    }
  }
  return names;
}

bool RegistryTree::HasSubKeys(std::string_view path) const {
  const std::string prefix = path.empty() ? std::string() : FoldName(path) + '\\';
  const auto it = m_keys.lower_bound(prefix);
  return it != m_keys.end() && it->first.starts_with(prefix);
}

void RegistryTree::DeleteTree(std::string_view path) {
  if (path.empty()) {
    m_keys.clear();
    return;
  }
  const std::string folded = FoldName(path);
  m_keys.erase(folded);
  const std::string below = folded + '\\';
  auto it = m_keys.lower_bound(below);
  while (it != m_keys.end() && it->first.starts_with(below)) it = m_keys.erase(it);
}

const RegValue* RegistryTree::FindValue(const RegKeyData& key, std::string_view name) {
  const std::string folded = FoldName(name);
  for (const RegValue& value : key.values) {
    if (FoldName(value.name) == folded) return &value;
  }
  return nullptr;
}

void RegistryTree::SetValue(RegKeyData& key, RegValue value) {
  const std::string folded = FoldName(value.name);
  for (RegValue& existing : key.values) {
    if (FoldName(existing.name) == folded) {
      existing.type = value.type;
      existing.data = std::move(value.data);
      return;
    }
  }
  key.values.push_back(std::move(value));
}

bool RegistryTree::DeleteValue(RegKeyData& key, std::string_view name) {
  const std::string folded = FoldName(name);
  for (auto it = key.values.begin(); it != key.values.end(); ++it) {
    if (FoldName(it->name) == folded) {
      key.values.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace win::detail
