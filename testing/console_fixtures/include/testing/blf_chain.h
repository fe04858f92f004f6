#pragma once
// The BLF view on the real chain: the test exchange with the demo office and its call
// commands, tapisrv with KESTREL, and in this process Console's frame over a document that
// holds the engine's TAPI session and BLF data on a fresh BLF database. Only the exchange's
// programming-service requests are answered here: the login is refused. Tests and the BLF
// benchmark share it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/blf_devices.h"
#include "console/blf_groups.h"
#include "console/database_files.h"
#include "console/db_session.h"
#include "console/helpers.h"
#include "console/option_names.h"
#include "console/speed_dials.h"
#include "console/tapi_line.h"
#include "exchange/device_list.h"
#include "testing/gui_app.h"
#include "testing/processes.h"
#include "testing/recording_windows.h"
#include "testing/temp_root.h"
#include "win/registry.h"
#include "windows/app/castrel_app.h"
#include "windows/app/main_frame.h"
#include "windows/app/tapi_events.h"
#include "windows/blf/view_blf.h"

namespace blf_chain {

// The document's start as far as the BLF view needs it: TAPI with the lines, the BLF database.
class ChainDocument : public CDocument, public IConsoleDocument, public IBLFViewDocument {
 public:
  explicit ChainDocument(const std::filesystem::path& root) : m_tapi(this, m_ui) {
    m_context = {nullptr, nullptr, &m_tapi, &m_ui, nullptr, nullptr};
    std::string operatorTel;
    if (m_tapi.Initialize() != 0 || m_tapi.OpenLines(&operatorTel) != 0) return;
    m_pump = std::make_unique<CTapiEventPump>(m_tapi);
    m_tapi.m_bCallProcessing = 1;
    m_bTapiReady = TRUE;
    const auto file = root / "BLF.mdb";
    if (!EnsureDatabaseFile(DBSESSION_BLF, file) ||
        !CDBSession::AddDSN(file.string(), "OrlenDesk BLF") ||
        m_blf.Open("OrlenDesk BLF") != DBOPEN_OK)
      return;
    m_context.pBLFSession = &m_blf;
    m_groups.SetLastSelectedGroup(BLF_TOTAL_STATION);
  }
  ~ChainDocument() override {
    m_pump.reset();
    m_tapi.ShutDown(1);
  }

  CTAPILine* GetTapiLine() override { return &m_tapi; }
  const CSpeedDialList& GetSpeedDials() override { return m_speedDials; }
  BOOL IsTapiReady() override { return m_bTapiReady; }
  BOOL IsBLFOpen() override { return m_context.pBLFSession != nullptr; }
  BOOL IsRejoinStarted() override { return FALSE; }
  void StopInitMsgThread() override {}
  int SyncTotalTable() override { return m_devices.SyncTotalTable(); }
  int LoadSpeedDials(BYTE kind) override { return m_devices.LoadSpeedDials(kind); }
  void RemoveOutgoingGroup() override { m_groups.RemoveOutgoingGroup(); }
  HRESULT LoadDTDSKeys(BOOL fromDatabase) override { return m_devices.LoadDTDSKeys(fromDatabase); }
  std::string GetLastSelectedGroup() override { return m_groups.LastSelectedGroup(); }
  int LoadBLFGroup(int mode, const std::string& name) override {
    return m_groups.LoadBLFGroup(mode, name);
  }
  DWORD GetSortingCriterion() override { return m_groups.GetSortingCriterion(); }
  LONG ReqDevSpecificLogin() override { return 1; }
  LONG ReqDevSpecificIMLogin(char) override { return 1; }
  void SetMessageEnabled(BOOL) override {}
  void RefreshAddressStatus(int) override {}
  std::string GetFindText() override { return {}; }
  DWORD GetColour(ConsoleColour colour) override {
    return 0x000010u * (static_cast<DWORD>(colour) + 1);
  }

  console_test::RecordingUi m_ui;
  CTAPILine m_tapi;
  std::unique_ptr<CTapiEventPump> m_pump;
  BOOL m_bTapiReady = FALSE;
  CDBSession m_blf{DBSESSION_BLF};
  CBLFContext m_context;
  CSpeedDialList m_speedDials;
  CBLFGroups m_groups{m_context, m_speedDials};
  CBLFDevices m_devices{m_context, m_speedDials, m_groups};
};

// The exchange with these devices and tapisrv in the root (HARBORLINE_ROOT), and Console's
// frame over a ChainDocument.
class BLFChain {
 public:
  explicit BLFChain(
      std::filesystem::path root, std::vector<exchange::Device> devices = exchange::DemoDevices(),
      std::string operatorTel = "200",
      FrameFactory frame = [] { return std::make_unique<CMainFrame>(); })
      : m_root(std::move(root)),
        m_devices(std::move(devices)),
        m_operatorTel(std::move(operatorTel)),
        m_app(CCastrelTemplateClasses{[this] { return std::make_unique<ChainDocument>(m_root); },
                                      std::move(frame), nullptr}) {
    ui_test::GuiApp();
  }
  ~BLFChain() {
    m_app.CloseAllDocuments();
    m_app.ExitInstance();
    if (m_service.IsRunning()) m_service.Stop();
    m_exchange.Stop();
  }

  // Everything up to the BLF view's finished first update; false when some part did not come.
  bool Start(int boundMs = 10000) {
    setenv("HARBORLINE_PROVIDER_PATH", testing_support::LibDir().c_str(), 1);
    const auto devices = m_root / "devices.txt";
    {
      std::ofstream table(devices);
      for (const exchange::Device& device : m_devices)
        table << device.number << ' ' << device.type << ' ' << int{device.tenant} << '\n';
    }
    DWORD id = 0;
    if (lineAddProvider("KESTREL.TSP", nullptr, &id) != 0 || !m_exchange.Start(devices, true))
      return false;
    if (!win::RegWriteString(HKEY_LOCAL_MACHINE, KESTREL_KEY, "IP Address", "127.0.0.1") ||
        !win::RegWriteDword(HKEY_LOCAL_MACHINE, KESTREL_KEY, "Port No", m_exchange.Port()) ||
        !win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, "Operator Tel", m_operatorTel) ||
        !m_service.Start() || !m_app.InitInstance())
      return false;
    return ui_test::PumpUntil([this] { return View() && View()->IsInitialised(); }, boundMs);
  }

  CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(m_app.m_pMainWnd); }
  CViewBLF* View() const {
    return Frame() ? dynamic_cast<CViewBLF*>(Frame()->GetPane(ConsoleView::BLF)) : nullptr;
  }
  ChainDocument* Document() const {
    return View() ? dynamic_cast<ChainDocument*>(View()->GetDocument()) : nullptr;
  }
  testing_support::ExchangeProcess& Exchange() { return m_exchange; }

 private:
  std::filesystem::path m_root;
  std::vector<exchange::Device> m_devices;
  std::string m_operatorTel;
  testing_support::ExchangeProcess m_exchange;
  testing_support::ServiceProcess m_service;
  CCastrelApp m_app;
};

}  // namespace blf_chain
