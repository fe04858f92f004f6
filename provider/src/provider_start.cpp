// The provider-wide start and stop of the line handler: link settings, connection, the link
// threads, the device download, the device ID base, shut-down, version negotiation and the
// installation entry points.
#include <dlfcn.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "contract/settings_key.h"
#include "link/event_handler.h"
#include "link/io_queue.h"
#include "link/link_state.h"
#include "link/service_controller.h"
#include "link/socket.h"
#include "link/start_events.h"
#include "link/trace.h"
#include "provider/line_handler.h"
#include "provider/settings_dialog.h"
#include "win/registry.h"

namespace {

constexpr DWORD kAddressChars = 512;
constexpr DWORD kSystemDataWaitMs = 120000;
constexpr DWORD kTSPIVersion = 0x20001;
constexpr DWORD kExtVersion = 0x10001;
constexpr const char16_t kUILibraryName[] = u"KESTREL.TSP";
constexpr const char* kProviderFileName = "KESTREL.tsp";
constexpr DWORD kProviderListVersion = 0x20000;
constexpr DWORD kFirstProviderListSize = 240;

// What the supervisor needs of the line handler.
class LineHandlerServiceSink : public KSPServiceSink {
 public:
  void SendLineCloseToAllLines() override { KSPLineHandler::Instance().SendLineCloseToAllLines(); }
  void ResetDeviceTable() override { KSPLineHandler::Instance().ResetDeviceTable(); }
  std::string FirstStationNumber() const override { return KSPFirstStationNumber(); }
};

LineHandlerServiceSink gServiceSink;

// The system's text for a registry result.
void TraceRegistryError(LONG code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      KSPTrace(0, ">>> The system cannot find the file specified.");
      return;
    case ERROR_MORE_DATA: KSPTrace(0, ">>> More data is available."); return;
    case ERROR_INVALID_PARAMETER: KSPTrace(0, ">>> The parameter is incorrect."); return;
    default: KSPTrace(0, ">>> Registry error %ld", static_cast<long>(code));
  }
}

// Stops the link threads in an order in which none waits for another that is gone: the event
// handler is told first, the queue's threads end (their socket is closed under them), then the
// event handler and the supervisor are joined and the socket let go.
void StopLink() {
  if (gKSPEventHandler.IsRunning()) gKSPEventHandler.Stop();
  if (gKSPIOQueue.StopThreads() != 1) KSPTrace(0, ">>> ERROR REPORT : Unable to terminate IOQUEUE");
  gKSPEventHandler.Join(KSP_THREAD_STOP_MS);
  gKSPServiceController.Stop();
  KSPCloseLinkSocket();
}

// The directory of this library, where the telephony client library is installed beside it.
std::filesystem::path OwnLibraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnLibraryFolder), &info) == 0 || info.dli_fname == nullptr)
    return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

using LineGetProviderListProc = LONG (*)(DWORD, LPLINEPROVIDERLIST);

// The client library's lineGetProviderList: the one already loaded in this process, else the
// one installed beside this library. The handle stays open for the process's life.
LineGetProviderListProc FindLineGetProviderList() {
  void* library = dlopen("libtapi.so", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) {
    const std::filesystem::path beside = OwnLibraryFolder() / "libtapi.so";
    library = dlopen(beside.c_str(), RTLD_NOW);
  }
  if (library == nullptr) return nullptr;
  return reinterpret_cast<LineGetProviderListProc>(dlsym(library, "lineGetProviderList"));
}

bool SameFileNameIgnoringCase(std::string name, const char* wanted) {
  const std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  return strcasecmp(name.c_str(), wanted) == 0;
}

}  // namespace

bool KSPLineHandler::ReadLinkSettings(std::string& address, DWORD& port) const {
  address.clear();
  port = 0;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, KESTREL_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    KSPTrace(0,
             ">>> ERROR REPORT : Unable to get the Communucation Config paramaters from the "
             "System Registry. Need to reinstall.");
    return false;
  }
  std::vector<BYTE> text(kAddressChars + 1, 0);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(text.size());
  LONG rc = RegQueryValueEx(key, "IP Address", nullptr, &type, text.data(), &size);
  if (rc == ERROR_SUCCESS && type == REG_SZ)
    address.assign(reinterpret_cast<const char*>(text.data()),
                   strnlen(reinterpret_cast<const char*>(text.data()), size));
  else
    TraceRegistryError(rc == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : rc);
  // An address too long for the buffer is not an empty one: that would connect to this host.
  if (rc == ERROR_MORE_DATA) {
    KSPTrace(0,
             ">>> ERROR REPORT : The \"IP Address\" in the System Registry is longer than %lu "
             "characters.",
             static_cast<unsigned long>(kAddressChars));
    RegCloseKey(key);
    return false;
  }
  DWORD value = 0;
  size = sizeof(value);
  rc = RegQueryValueEx(key, "Port No", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (rc == ERROR_SUCCESS && type == REG_DWORD)
    port = value;
  else
    TraceRegistryError(rc == ERROR_SUCCESS ? ERROR_INVALID_PARAMETER : rc);
  RegCloseKey(key);
  return true;
}

LONG KSPLineHandler::ProviderEnumDevices(DWORD permanentProviderID, LPDWORD lineCount,
                                         LPDWORD phoneCount, HPROVIDER provider,
                                         LINEEVENT lineCreate) {
  KSPTrace(0, ">>> KSPLineHandler::ProviderEnumDevices");
  if (lineCount != nullptr) *lineCount = 0;
  if (phoneCount != nullptr) *phoneCount = 0;
  // One link per process: a second start (the provider listed twice) would replace the running
  // link's socket under its reader and stop its threads on the way out.
  if (gpTSPSocket.load()) {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPLineHandler::ProviderEnumDevices --> Already started. "
             "Return 0 line.");
    return 0;
  }
  SetLineCreateProc(provider, lineCreate);

  std::string address;
  DWORD port = 0;
  if (!ReadLinkSettings(address, port)) return 0;

  auto socket = std::make_shared<TSPSocket>();
  if (socket->Initialize() != 1) {
    KSPTrace(
        0, ">>> ERROR REPORT : KSPLineHandler::ProviderEnumDevices --> Fail to initialize Socket");
    return 0;
  }
  if (socket->Connect(address, port, SOCK_STREAM) != 1) {
    KSPTrace(0,
             ">>> ERROR REPORT : KSPLineHandler::ProviderEnumDevices --> Fail to connect the "
             "Switch Server");
    return 0;
  }
  KSPTrace(0, ">>> KSPLineHandler::ProviderEnumDevices --> TCPIP Connection Success!!!");
  gpTSPSocket.store(std::move(socket));
  gKSPIOQueue.StartThreads();
  gKSPEventHandler.Start(*this);
  // Without a supervisor nobody would report the download's end: fail at once, not in 120 s.
  const bool supervised = gKSPServiceController.Start(gServiceSink);
  KSPTrace(0, ">>> System Configuation Data will be downloaded. Wait...");

  win::Event* results[] = {&gEventSystemDataReady, &gEventDownloadFailed};
  if (!supervised ||
      WaitForMultipleObjects(2, results, FALSE, kSystemDataWaitMs) != WAIT_OBJECT_0) {
    KSPTrace(0,
             ">>> ERROR REPORT : Unable to initialize the KESTREL Driver. Kill All Process and "
             "return 0 line.");
    StopLink();
    ResetDeviceTable();
    return 0;
  }
  const int count = GetDeviceCount();
  KSPTrace(0, ">>> Device List available. Device Count of KESTREL returned - %ld",
           static_cast<long>(count));
  if (lineCount != nullptr) *lineCount = static_cast<DWORD>(count);
  return 0;
}

LONG KSPLineHandler::ProviderInit(DWORD deviceIDBase, ASYNC_COMPLETION completion) {
  KSPTrace(0, ">>> KSPLineHandler::ProviderInit");
  KSPTrace(0, ">>> KESTREL's First Device ID Base = %x", deviceIDBase);
  SetCompletionProc(completion);
  SetDeviceIDBase(deviceIDBase);
  // The download numbered the devices 0, 1, 2 ...; TAPI's numbers start at the base.
  for (const KSPTapiLineDevicePtr& device : m_DeviceList.Snapshot())
    device->SetDeviceID(device->GetDeviceID() + deviceIDBase);
  return 0;
}

void KSPLineHandler::SendReinitToAllLines() {
  const std::vector<KSPTapiLineDevicePtr> devices = m_DeviceList.Snapshot();
  KSPTrace(2, ">>> Send LINEDEVSTATE_REINIT to All Lines[%d]", static_cast<int>(devices.size()));
  for (const KSPTapiLineDevicePtr& device : devices) {
    FailPendingRequest(*device);
    device->SendLineDevStateMsg(LINEDEVSTATE_REINIT, 0, 0);
  }
}

LONG KSPLineHandler::ProviderShutdown() {
  SendReinitToAllLines();
  SendLineCloseToAllLines();
  KSPTrace(0, ">>> Shutdown KESTREL <<<");
  StopLink();
  // Only once no link thread runs: none of them can find a device any more.
  ResetDeviceTable();
  ForgetFirstStation();
  SetSwitchInfo({});
  m_nDownloadRecordCount = 0;
  SetDeviceIDBase(0);
  SetCompletionProc(nullptr);
  SetLineCreateProc(0, nullptr);
  return 0;
}

LONG KSPLineHandler::ProcessProviderCreateLineDevice(DWORD_PTR tempID, DWORD deviceID) {
  KSPTrace(0, ">>> KSPLineHandler::ProcessProviderCreateLineDevice -- TempID = %ld, DeviceID = %ld",
           static_cast<long>(tempID), static_cast<long>(deviceID));
  const KSPTapiLineDevicePtr device = FindLineDeviceByDeviceID(static_cast<DWORD>(tempID));
  if (!device) return LINEERR_BADDEVICEID;
  if (device->GetDeviceID() != deviceID) device->SetDeviceID(deviceID);
  return 0;
}

LONG KSPLineHandler::ProviderUIIdentify(LPWSTR uiLibraryName) const {
  if (uiLibraryName == nullptr) return LINEERR_INVALPOINTER;
  std::memcpy(uiLibraryName, kUILibraryName, sizeof(kUILibraryName));
  return 0;
}

LONG KSPLineHandler::NegotiateTSPIVersion(DWORD deviceID, DWORD lowVersion, DWORD highVersion,
                                          LPDWORD version) const {
  if (deviceID != INITIALIZE_NEGOTIATION && !FindLineDeviceByDeviceID(deviceID))
    return LINEERR_OPERATIONFAILED;
  if (version != nullptr) *version = kTSPIVersion;
  return 0;
}

LONG KSPLineHandler::NegotiateExtVersion(DWORD deviceID, DWORD tspiVersion, DWORD lowVersion,
                                         DWORD highVersion, LPDWORD extVersion) const {
  if (!FindLineDeviceByDeviceID(deviceID)) return LINEERR_OPERATIONFAILED;
  if (extVersion != nullptr) *extVersion = kExtVersion;
  return 0;
}

LONG KSPLineHandler::ProviderInstall(HWND owner, DWORD permanentProviderID) {
  const LineGetProviderListProc getProviderList = FindLineGetProviderList();
  if (getProviderList == nullptr) return LINEERR_OPERATIONFAILED;
  std::vector<BYTE> buffer(kFirstProviderListSize, 0);
  LINEPROVIDERLIST* list = nullptr;
  for (;;) {
    list = reinterpret_cast<LINEPROVIDERLIST*>(buffer.data());
    list->dwTotalSize = static_cast<DWORD>(buffer.size());
    if (getProviderList(kProviderListVersion, list) != 0) return LINEERR_OPERATIONFAILED;
    if (list->dwNeededSize <= list->dwTotalSize) break;
    const DWORD needed = list->dwNeededSize;
    buffer.assign(needed, 0);
  }
  const std::size_t used = std::min<std::size_t>(list->dwUsedSize, buffer.size());
  if (list->dwProviderListOffset + std::size_t{list->dwNumProviders} * sizeof(LINEPROVIDERENTRY) >
      used)
    return LINEERR_OPERATIONFAILED;
  const auto* entries =
      reinterpret_cast<const LINEPROVIDERENTRY*>(buffer.data() + list->dwProviderListOffset);
  for (DWORD i = 0; i < list->dwNumProviders; ++i) {
    const LINEPROVIDERENTRY& entry = entries[i];
    if (std::size_t{entry.dwProviderFilenameOffset} + entry.dwProviderFilenameSize > used) continue;
    const char* name =
        reinterpret_cast<const char*>(buffer.data() + entry.dwProviderFilenameOffset);
    const std::string fileName(name, strnlen(name, entry.dwProviderFilenameSize));
    if (SameFileNameIgnoringCase(fileName, kProviderFileName)) return LINEERR_NOMULTIPLEINSTANCE;
  }
  KSPShowSettingsDialog(owner, KSPSettingsDialogForm::Install);
  return 0;
}

LONG KSPLineHandler::ProviderConfig(HWND owner, DWORD permanentProviderID) {
  KSPShowSettingsDialog(owner, KSPSettingsDialogForm::Configure);
  return 0;
}
