/*
 * Fills the gaps in the machine-wide registry at the start of the program. A setting that can be
 * read is left alone, and one that cannot is written with its default. A failed write is noted and
 * the work goes on, so the caller gets one list of all that could not be made.
 */
#include "windows/app/install_defaults.h"

#include "com/server_library.h"
#include "console/option_names.h"
#include "console/pbook_srv_driver.h"
#include "win/registry.h"
#include "windows/frame/frame_layout.h"
#include "windows/options/list_pages.h"
#include "windows/options/settings_pages.h"

namespace {

class MissingSettings {
 public:
  void Dword(const char* key, const char* name, DWORD value) {
    DWORD stored = 0;
    // Being readable is what counts, not the value: a stored 0, such as a button the operator has
    // hidden, stays 0.
    if (win::RegReadDword(HKEY_LOCAL_MACHINE, key, name, &stored)) return;
    if (!win::RegWriteDword(HKEY_LOCAL_MACHINE, key, name, value)) Failed(key, name);
  }
  void Text(const char* key, const char* name, const std::string& value) {
    std::string stored;
    if (win::RegReadString(HKEY_LOCAL_MACHINE, key, name, &stored)) return;
    if (!win::RegWriteString(HKEY_LOCAL_MACHINE, key, name, value)) Failed(key, name);
  }
  template <std::size_t N>
  void Shown(const char* key, const std::array<const char*, N>& names) {
    for (const char* name : names) Dword(key, name, COLUMN_SHOWN_DEFAULT);
  }
  void Failed(const char* key, const char* name) {
    m_failed.push_back(std::string(key) + "\\" + name);
  }
  std::vector<std::string> m_failed;
};

}  // namespace

HRESULT RegisterPhoneBookService() {
  return com::RegisterServerIfMissing(PBOOKSRV_PROGID, PBOOKSRV_LIBRARY);
}

std::filesystem::path RunningProgramFolder() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An empty path when the link cannot be read. CreateMissingSettings then stores no folder, as an
  // empty one would be found and kept by later starts.
  return ec ? std::filesystem::path() : self.parent_path();
}

std::vector<std::string> CreateMissingSettings(const std::filesystem::path& installFolder) {
  MissingSettings settings;
  // The frame saves its sizes only into a key that is there.
  if (!win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY)) {
    HKEY key = nullptr;
    const bool made =
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, ORLEN_WINPOS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS;
    if (made) RegCloseKey(key);
    // The sizes are written just when the key was made here; "cx" stands for the whole set in the
    // report.
    if (!made || !CFrameLayout::Save(CFrameSizes{})) settings.Failed(ORLEN_WINPOS_KEY, "cx");
  }
  // The position in TOOLBAR_ROWS decides the default: rows below TOOLBAR_INITIALLY_SHOWN get 1,
  // the rest 0. Reordering the table changes what a fresh installation shows.
  for (int row = 0; row < TOOLBAR_BUTTONS; ++row)
    settings.Dword(ORLEN_TOOLBAR_KEY, TOOLBAR_ROWS[row].value,
                   row < TOOLBAR_INITIALLY_SHOWN ? 1 : 0);
  for (const char* key : FLEX_KEY_NAMES) settings.Dword(ORLEN_FLEXKEY_KEY, key, 0);
  settings.Shown(ORLEN_ACTIVE_KEY, CDlgOptionColumnsModel::ACTIVE_NAMES);
  settings.Shown(ORLEN_INCOMING_KEY, CDlgOptionColumnsModel::INCOMING_NAMES);
  // The held key's "Park" also turns the exchange's orbit park mode on: it is left to the
  // operator.
  const auto& held = CDlgOptionColumnsModel::HELD_NAMES;
  for (const char* name : held)
    if (std::string_view(name) != HELD_PARK)
      settings.Dword(ORLEN_HELD_KEY, name, COLUMN_SHOWN_DEFAULT);
  if (!installFolder.empty()) settings.Text(ORLEN_PATH_KEY, PATH_INSTALL, installFolder.string());
  return settings.m_failed;
}
