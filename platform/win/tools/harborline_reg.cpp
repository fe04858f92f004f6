// harborline-reg: the registry from a shell, in the shape of reg.exe.
//   harborline-reg query  <key> [/v name | /ve]
//   harborline-reg add    <key> [/v name | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d data] [/f]
//   harborline-reg delete <key> [/v name | /ve] [/f]
//   harborline-reg export <key> <file> [/y]
// Exit code 0 when the operation was done, 1 when it failed (also when the registry file is
// damaged: the line above the error names the file and the line), 2 for a command line it does
// not take.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/program_options.h"
#include "win/registry.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  harborline-reg query  <key> [/v name | /ve]\n"
    "  harborline-reg add    <key> [/v name | /ve] [/t REG_SZ|REG_DWORD|REG_BINARY] [/d data] "
    "[/f]\n"
    "  harborline-reg delete <key> [/v name | /ve] [/f]\n"
    "  harborline-reg export <key> <file> [/y]\n"
    "<key> is ROOT\\Sub\\Key with ROOT one of HKLM, HKCU, HKCR (or HKEY_LOCAL_MACHINE,\n"
    "HKEY_CURRENT_USER, HKEY_CLASSES_ROOT). /ve names the default value. REG_DWORD data is\n"
    "decimal or 0x hex; REG_BINARY data is hex digits (\"0a1bff\"). /f and /y answer yes to the\n"
    "question asked before overwriting or deleting.\n";

constexpr win::ProgramUsage kProgram{"harborline-reg", kUsage};

constexpr const char* kNotFound =
    "The system was unable to find the specified registry key or value.";

// The message for a failed registry call: a damaged or refused file is not "not found".
std::string ErrorText(LONG rc) {
  switch (rc) {
    case ERROR_BADDB: return "The configuration registry database is corrupt.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    default: return kNotFound;
  }
}

// Prints and returns the exit code, so callers can end with return Fail(...). Errors go to stderr,
// apart from the results on stdout.
int Fail(const std::string& message) {
  std::cerr << "ERROR: " << message << "\n";
  return 1;
}

int Done() {
  std::cout << "The operation completed successfully.\n";
  return 0;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only a to z change, whatever the locale; other bytes, such as those of UTF-8 letters, pass
    // through.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The command line, parsed: positional arguments and the switches reg.exe knows.
struct Command {
  std::string operation;
  std::vector<std::string> positional;
  // Unset means that the command is about the key itself; Query, Add and Delete branch on this, so
  // an empty name must not be treated as unset.
  std::optional<std::string> valueName;  // "" for /ve
  std::optional<std::string> type;
  std::optional<std::string> data;
  bool force = false;
  bool overwriteFile = false;
  bool help = false;
};

// "/v", "-ve", "/?": one or two letters after the mark, so that "/tmp/x.reg" stays a file name.
bool IsSwitch(const std::string& arg) {
  if (arg.size() < 2 || arg.size() > 3 || (arg[0] != '/' && arg[0] != '-')) return false;
  if (arg == "/?" || arg == "-?") return true;
  for (std::size_t i = 1; i < arg.size(); ++i) {
    // A digit ends the match, so -5 is positional. The cast is needed because isalpha is undefined
    // for negative char values.
    if (!std::isalpha(static_cast<unsigned char>(arg[i]))) return false;
  }
  return true;
}

// Returns an error text, or nullopt when the line was accepted. It reads argv[1] unchecked, so
// main must have made sure of an operation first.
std::optional<std::string> Parse(int argc, char** argv, Command* command) {
  command->operation = Upper(argv[1]);
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!IsSwitch(arg)) {
      command->positional.push_back(arg);
      continue;
    }
    const std::string name = Upper(arg.substr(1));
    // Takes the following argument as it is, without asking IsSwitch, so /d -5 yields the data -5.
    // Advancing i here keeps the loop from reading that argument a second time.
    const auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc) return std::nullopt;
      return std::string(argv[++i]);
    };
    // /v, /t and /d differ only in where their argument goes, so they share the checks for a
    // repeated switch and a missing argument. /ve fills the same field as /v, so a /v after it is
    // reported as given twice.
    std::optional<std::string>* target = nullptr;
    if (name == "V")
      target = &command->valueName;
    else if (name == "T")
      target = &command->type;
    else if (name == "D")
      target = &command->data;
    if (target) {
      if (target->has_value()) return "the switch " + arg + " is given twice.";
      *target = next();
      if (!target->has_value()) return "the switch " + arg + " needs an argument.";
    } else if (name == "VE") {
      if (command->valueName) return "give /v or /ve, not both.";
      command->valueName = std::string();
    } else if (name == "F") {
      command->force = true;
    } else if (name == "Y") {
      command->overwriteFile = true;
    } else if (name == "?") {
      command->help = true;
    } else {
      return "unknown switch " + arg + ".";
    }
  }
  return std::nullopt;
}

struct KeyName {
  HKEY root = nullptr;
  std::string path;     // below the root
  std::string display;  // as shown: the root's long name and the path
};

std::optional<KeyName> ParseKey(const std::string& text) {
  const std::size_t slash = text.find('\\');
  const std::string rootName = Upper(text.substr(0, slash));
  KeyName key;
  if (rootName == "HKLM" || rootName == "HKEY_LOCAL_MACHINE") {
    key.root = HKEY_LOCAL_MACHINE;
    key.display = "HKEY_LOCAL_MACHINE";
  } else if (rootName == "HKCU" || rootName == "HKEY_CURRENT_USER") {
    key.root = HKEY_CURRENT_USER;
    key.display = "HKEY_CURRENT_USER";
  } else if (rootName == "HKCR" || rootName == "HKEY_CLASSES_ROOT") {
    key.root = HKEY_CLASSES_ROOT;
    key.display = "HKEY_CLASSES_ROOT";
  } else {
    return std::nullopt;
  }
  if (slash != std::string::npos) key.path = text.substr(slash + 1);
  while (!key.path.empty() && key.path.back() == '\\') key.path.pop_back();
  if (!key.path.empty()) key.display += "\\" + key.path;
  return key;
}

// Asks on the terminal; anything but yes cancels.
bool Confirm(const std::string& question) {
  std::cout << question << " (Yes/No)? " << std::flush;
  std::string answer;
  // End of input and an empty line count as no, so an unattended run without input overwrites and
  // deletes nothing unless /f or /y was given. Only the first letter is looked at.
  if (!std::getline(std::cin, answer) || answer.empty() || (answer[0] != 'y' && answer[0] != 'Y')) {
    std::cout << "The operation was cancelled.\n";
    return false;
  }
  return true;
}

std::string ValueLabel(const std::string& name) { return name.empty() ? "(Default)" : name; }

std::string TypeName(DWORD type) {
  switch (type) {
    case REG_SZ: return "REG_SZ";
    case REG_DWORD: return "REG_DWORD";
    case REG_BINARY: return "REG_BINARY";
    case REG_NONE: return "REG_NONE";
    // Keeps a type without a name here recognizable: type 7 shows as REG_TYPE_7.
    default: return "REG_TYPE_" + std::to_string(type);
  }
}

std::string ShowData(DWORD type, const std::vector<BYTE>& data) {
  if (type == REG_SZ) {
    std::string text(data.begin(), data.end());
    // Cuts at the first NUL, so the stored terminator is not printed. If there is none, find
    // returns npos and the whole text is kept.
    return text.substr(0, text.find('\0'));
  }
  // Bytes are joined lowest first: 34 12 00 00 shows as 0x1234. The last byte is widened to DWORD
  // because shifting 0x80 or more left by 24 would reach the sign bit of an int. A REG_DWORD of
  // another size is dumped as hex below.
  if (type == REG_DWORD && data.size() == 4) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x",
                  data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24);
    return text;
  }
  std::string text;
  char pair[3];
  for (const BYTE b : data) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

// Keeps a key open for as long as the object lives, so the early returns in Query and Delete need
// no close of their own. Copying is ruled out because two copies would close the same handle.
// Check Ok before using Get.
class OpenKey {
 public:
  OpenKey(const KeyName& name, REGSAM sam) {
    m_rc = RegOpenKeyEx(name.root, name.path.c_str(), 0, sam, &m_key);
  }
  ~OpenKey() {
    if (m_key) RegCloseKey(m_key);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  bool Ok() const { return m_rc == ERROR_SUCCESS; }
  LONG Result() const { return m_rc; }
  HKEY Get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
  LONG m_rc;
};

LONG QueryValue(HKEY key, const std::string& name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  // Without a buffer the call reports only type and size. If the value then grows from 4 to 10
  // bytes, the read gives ERROR_MORE_DATA with size at 10, and the loop resizes to that.
  LONG rc = RegQueryValueEx(key, name.c_str(), nullptr, type, nullptr, &size);
  // The value may grow between the two calls; ask again until it fits.
  while (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
    data->resize(size);
    rc = RegQueryValueEx(key, name.c_str(), nullptr, type, data->data(), &size);
    if (rc == ERROR_SUCCESS) {
      // The value may also have shrunk in between; size now holds the bytes really read.
      data->resize(size);
      return rc;
    }
  }
  return rc;
}

void PrintValue(const std::string& name, DWORD type, const std::vector<BYTE>& data) {
  std::cout << "    " << ValueLabel(name) << "    " << TypeName(type) << "    "
            << ShowData(type, data) << "\n";
}

int Query(const Command& command, const KeyName& name) {
  OpenKey key(name, KEY_READ);
  if (!key.Ok()) return Fail(ErrorText(key.Result()));
  if (command.valueName) {
    DWORD type = 0;
    std::vector<BYTE> data;
    // The value is read before the heading is printed, so a missing one produces only the error.
    if (const LONG rc = QueryValue(key.Get(), *command.valueName, &type, &data);
        rc != ERROR_SUCCESS)
      return Fail(ErrorText(rc));
    std::cout << "\n" << name.display << "\n";
    PrintValue(*command.valueName, type, data);
    std::cout << "\n";
    return 0;
  }
  std::cout << "\n" << name.display << "\n";
  // Room for the longest value name the registry allows, 16383 characters, and its terminator. The
  // subkey loop uses the buffer again.
  std::vector<char> text(16384);
  for (DWORD index = 0;; ++index) {
    // Capacity going in, name length coming out, so it must be set afresh for each index.
    DWORD cch = static_cast<DWORD>(text.size());
    DWORD type = 0;
    DWORD size = 0;
    if (RegEnumValue(key.Get(), index, text.data(), &cch, nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
      break;
    const std::string valueName(text.data(), cch);
    std::vector<BYTE> data;
    // A value deleted since it was enumerated is left out of the listing, and the loop goes on.
    if (QueryValue(key.Get(), valueName, &type, &data) == ERROR_SUCCESS)
      PrintValue(valueName, type, data);
  }
  std::cout << "\n";
  for (DWORD index = 0;; ++index) {
    DWORD cch = static_cast<DWORD>(text.size());
    if (RegEnumKeyEx(key.Get(), index, text.data(), &cch, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS)
      break;
    // Subkeys are named one level deep and not entered.
    std::cout << name.display << "\\" << std::string(text.data(), cch) << "\n";
  }
  return 0;
}

// Turns the /d text into the bytes to store; nullopt means that the text does not fit the type.
// Empty text gives a lone NUL for REG_SZ, four zero bytes for REG_DWORD and no bytes for
// REG_BINARY.
std::optional<std::vector<BYTE>> ParseData(DWORD type, const std::string& text) {
  if (type == REG_SZ) {
    std::vector<BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return data;
  }
  if (type == REG_DWORD) {
    // A bare 0x is too short to count as hex, so it is checked as decimal and refused for its x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = text.empty() ? "0" : hex ? text.substr(2) : text;
    // Ten digits are enough for 4294967295, and ten hex digits still fit the 64 bits of stoull, so
    // it cannot throw; 4294967296 is then refused by the range check. Testing the characters first
    // also keeps out signs and spaces, which stoull would accept.
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
            std::string::npos) {
      return std::nullopt;
    }
    const unsigned long long number = std::stoull(digits, nullptr, hex ? 16 : 10);
    if (number > 0xFFFFFFFFull) return std::nullopt;
    const auto value = static_cast<DWORD>(number);
    // Low byte first, the order that ShowData reads: 0x1234 becomes 34 12 00 00.
    return std::vector<BYTE>{static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                             static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
  }
  // Two digits make one byte: 0a1bff gives 0A 1B FF, while 0a1 is refused for its odd length.
  if (text.size() % 2 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return std::nullopt;
  std::vector<BYTE> data;
  for (std::size_t i = 0; i < text.size(); i += 2)
    data.push_back(static_cast<BYTE>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return data;
}

int Add(const Command& command, const KeyName& name) {
  DWORD type = REG_SZ;
  if (command.type) {
    const std::string typeName = Upper(*command.type);
    if (typeName == "REG_DWORD")
      type = REG_DWORD;
    else if (typeName == "REG_BINARY")
      type = REG_BINARY;
    else if (typeName != "REG_SZ")
      return Fail("the type must be REG_SZ, REG_DWORD or REG_BINARY.");
  }
  if (!command.valueName && (command.type || command.data))
    return Fail("/t and /d need /v or /ve.");
  // Done before the key is created, so that refused data leaves no new key behind.
  const auto data = ParseData(type, command.data.value_or(""));
  if (!data)
    return Fail("the data \"" + command.data.value_or("") + "\" is not valid for " +
                TypeName(type) + ".");
  if (command.valueName && name.path.empty())
    return Fail("values cannot be set on a root; name a key below it.");
  // RegCreateKeyEx opens the key when it already exists. This handle has no owner object, so each
  // return after a successful call must close it first.
  HKEY key = nullptr;
  if (const LONG rc =
          RegCreateKeyEx(name.root, name.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, &key, nullptr);
      rc != ERROR_SUCCESS) {
    return Fail("the key " + name.display + " could not be created. " + ErrorText(rc));
  }
  LONG rc = ERROR_SUCCESS;
  if (command.valueName) {
    // With no buffers passed, the call only tells whether the value is there.
    const bool exists = RegQueryValueEx(key, command.valueName->c_str(), nullptr, nullptr, nullptr,
                                        nullptr) == ERROR_SUCCESS;
    if (exists && !command.force &&
        !Confirm("Value " + ValueLabel(*command.valueName) + " exists, overwrite")) {
      RegCloseKey(key);
      return 1;
    }
    rc = RegSetValueEx(key, command.valueName->c_str(), 0, type, data->data(),
                       static_cast<DWORD>(data->size()));
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return Fail("the value could not be written. " + ErrorText(rc));
  return Done();
}

int Delete(const Command& command, const KeyName& name) {
  OpenKey key(name, KEY_ALL_ACCESS);
  if (!key.Ok()) return Fail(ErrorText(key.Result()));
  if (command.valueName) {
    // Looks the value up before asking, so the user is not asked to confirm deleting something
    // that does not exist.
    if (const LONG rc = RegQueryValueEx(key.Get(), command.valueName->c_str(), nullptr, nullptr,
                                        nullptr, nullptr);
        rc != ERROR_SUCCESS) {
      return Fail(ErrorText(rc));
    }
    if (!command.force && !Confirm("Delete the registry value " + ValueLabel(*command.valueName)))
      return 1;
    if (RegDeleteValue(key.Get(), command.valueName->c_str()) != ERROR_SUCCESS)
      return Fail("the value could not be deleted.");
    return Done();
  }
  // Reached only without /v or /ve, so the refusal concerns the root key and not values on it.
  if (name.path.empty()) return Fail("a root cannot be deleted.");
  if (!command.force && !Confirm("Permanently delete the registry key " + name.display)) return 1;
  if (!win::RegDeleteTree(name.root, name.path)) return Fail("the key could not be deleted.");
  return Done();
}

int Export(const Command& command, const KeyName& name) {
  // For export, main checks only that there is at least one positional argument, so the exact
  // count is tested here.
  if (command.positional.size() != 2) return Fail("export needs a key and a file name.");
  const std::string& file = command.positional[1];
  std::string text;
  // The whole text is built before the file is opened. Opening with trunc empties an existing
  // file, so a failed registry read must return before that.
  if (const LONG rc = win::RegExportText(name.root, name.path, &text); rc != ERROR_SUCCESS)
    return Fail(ErrorText(rc));
  if (!command.overwriteFile && std::ifstream(file).good() &&
      !Confirm("File " + file + " already exists. Overwrite"))
    return 1;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out)
    return Fail("the file " + file + " could not be created: " + std::strerror(errno) + ".");
  out << text;
  // Closing flushes the buffer, and a full disk may show only then, so the stream is tested again
  // after it.
  out.close();
  if (!out)
    return Fail("the file " + file + " could not be written: " + std::strerror(errno) + ".");
  return Done();
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = win::AnswerStandardOption(argc, argv, kProgram)) return *answered;
  if (argc < 2) return win::RefuseArguments(kProgram, "an operation is needed");
  Command command;
  if (const auto error = Parse(argc, argv, &command)) return win::RefuseArguments(kProgram, *error);
  // Parse stores argv[1] as the operation and looks for switches only after it. So /? alone
  // arrives as the operation, and query /? sets the help flag.
  if (command.help || command.operation == "/?" || command.operation == "-?") {
    std::cout << kUsage;
    return 0;
  }
  const std::string& op = command.operation;
  if (op != "QUERY" && op != "ADD" && op != "DELETE" && op != "EXPORT")
    return win::RefuseArguments(kProgram, "unknown operation " + std::string(argv[1]) +
                                              "; use query, add, delete or export.");
  const bool exportOp = op == "EXPORT";
  if (command.positional.empty() || (!exportOp && command.positional.size() != 1))
    return win::RefuseArguments(kProgram, "wrong number of arguments for " + std::string(argv[1]));
  const auto name = ParseKey(command.positional[0]);
  if (!name) return Fail("the key must start with HKLM, HKCU or HKCR.");
  if (op == "QUERY") return Query(command, *name);
  if (op == "ADD") return Add(command, *name);
  if (op == "DELETE") return Delete(command, *name);
  return Export(command, *name);
}
