// The ODBC entries of the log file's section "ODBC Remove", removed through unixODBC's installer
// library, which is looked up at run time so that a machine without it still loses the provider.
#include <dlfcn.h>

#include <charconv>
#include <functional>
#include <optional>

#include "library.h"
#include "log_section.h"
#include "note.h"
#include "ravelin/uninstall.h"

namespace ravelin {

namespace {

// unixODBC's configuration modes.
constexpr WORD kBothDsn = 0;
constexpr WORD kUserDsn = 1;
constexpr WORD kSystemDsn = 2;

// Function is deduced from the member passed in, so the cast follows the type declared in
// OdbcInstaller.
template <typename Function>
bool LookUp(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function)
    Note(std::string("The ODBC installer has no ") + name + "; no ODBC entry is removed");
  return function != nullptr;
}

// The pointers returned lead into the loaded library, so the caller holds it and must keep it for
// as long as it uses them. All five functions have to be found, even if the log lists only one
// kind of entry.
std::optional<OdbcInstaller> LoadOdbcInstaller(Library& library) {
  library = LoadLibrary(kOdbcInstallerLibrary);
  if (!library) {
    Note(std::string("Cannot load the ODBC installer ") + kOdbcInstallerLibrary +
         "; no ODBC entry is removed");
    return std::nullopt;
  }
  OdbcInstaller installer{};
  if (!LookUp(library.get(), "SQLRemoveTranslator", installer.SQLRemoveTranslator) ||
      !LookUp(library.get(), "SQLRemoveDriver", installer.SQLRemoveDriver) ||
      !LookUp(library.get(), "SQLRemoveDriverManager", installer.SQLRemoveDriverManager) ||
      !LookUp(library.get(), "SQLRemoveDSNFromIni", installer.SQLRemoveDSNFromIni) ||
      !LookUp(library.get(), "SQLSetConfigMode", installer.SQLSetConfigMode))
    return std::nullopt;
  return installer;
}

void NoteOutcome(bool removed, const std::string& what) {
  Note((removed ? "Removed " : "Could not remove ") + what);
}

std::string Named(const char* kind, const std::string& name) {
  return kind + (" \"" + name + "\"");
}

// Key1, Key2, ... up to the first key that is missing or empty.
void ForEachInSeries(const LogSection& section, const std::string& key,
                     const std::function<void(const std::string&)>& remove) {
  for (int n = 1;; ++n) {
    const LogValue* value = section.Find(key + std::to_string(n));
    // A value that is too long is skipped but does not end the series. With Driver2 too long,
    // Driver1 and Driver3 are still removed; with Driver2 missing, Driver3 is not reached.
    if (!value || (value->text.empty() && !value->tooLong)) return;
    if (!value->tooLong) remove(value->text);
  }
}

// A whole decimal number; anything else reads as 0.
long long DecimalValue(const LogValue* value) {
  long long number = 0;
  if (!value || value->tooLong) return 0;
  const char* end = value->text.data() + value->text.size();
  const auto [stop, error] = std::from_chars(value->text.data(), end, number);
  // Comparing stop with end refuses trailing characters: "1" gives 1, "1x" gives 0. An empty or
  // overflowing text sets error and gives 0 too.
  return error == std::errc() && stop == end ? number : 0;
}

}  // namespace

// Works through translators, drivers, data sources and last the driver manager. A failed removal
// is only noted, and the next entry is still tried.
void RemoveOdbcEntries(const std::filesystem::path& logFile, const OdbcInstaller& installer) {
  const LogSection section = LogSection::Read(logFile, kLogSection);
  // Receives the count that the installer calls write; nothing here reads it.
  DWORD usageCount = 0;
  ForEachInSeries(section, "Translator", [&](const std::string& name) {
    NoteOutcome(installer.SQLRemoveTranslator(name.c_str(), &usageCount),
                Named("ODBC translator", name));
  });
  ForEachInSeries(section, "Driver", [&](const std::string& name) {
    NoteOutcome(installer.SQLRemoveDriver(name.c_str(), 1, &usageCount),
                Named("ODBC driver", name));
  });
  ForEachInSeries(section, "DSN", [&](const std::string& name) {
    // In its default mode the installer looks only at the user's odbc.ini.
    bool removed = false;
    for (WORD mode : {kUserDsn, kSystemDsn}) {
      installer.SQLSetConfigMode(mode);
      // The call stands left of the ||, so it runs for the system mode even when the user's entry
      // was already removed. One success in either mode counts as removed.
      removed = installer.SQLRemoveDSNFromIni(name.c_str()) || removed;
    }
    // The mode stays set in the installer library after the call, so it is put back once both
    // passes for a name are done.
    installer.SQLSetConfigMode(kBothDsn);
    NoteOutcome(removed, Named("ODBC data source", name));
  });
  // The manager is removed only for a nonzero number: Manager=1 removes it, while Manager=0, a
  // missing key or a word leaves it.
  if (DecimalValue(section.Find("Manager")) != 0)
    NoteOutcome(installer.SQLRemoveDriverManager(&usageCount), "the ODBC driver manager");
}

void RemoveOdbcEntries(const std::filesystem::path& logFile) {
  // Declared outside the if, so the library is unloaded only after the removals are done. When it
  // cannot be loaded, the log file is not read at all.
  Library library;
  if (const std::optional<OdbcInstaller> installer = LoadOdbcInstaller(library))
    RemoveOdbcEntries(logFile, *installer);
}

}  // namespace ravelin
