#pragma once
// The provider's one process-wide object: it owns every line device, finds the device a TAPI
// request or an exchange event is about, creates devices from the exchange's device records,
// announces devices that appear later and closes or forgets all lines when the link goes.
//
// Devices live in the device list and, for numbers 1 to 9999, in a direct index; both hold
// std::shared_ptr shares and change only under the list's lock, and every lookup returns a
// share. A reset therefore never leaves an entry pointing at a deleted device, and a device
// that a thread has just found is deleted only after that thread lets it go.
#include <array>
#include <atomic>
#include <mutex>
#include <string>

#include "provider/device_list.h"
#include "provider/number_text.h"
#include "tapi/tspi.h"

// The number of the first station or voice-mail port added; the link's system queries use it.
std::string KSPFirstStationNumber();

// What the switch-version event reports of the exchange.
struct KSPSwitchInfo {
  int m_nSystemID = 0;
  int m_nMajorVersion = 0;
  int m_nMinorVersion = 0;
  int m_nYear = 0;
  std::string m_strModelName;
  std::string m_strVersion;
  std::string m_strDate;
  std::string m_strCountry;
};

class KSPLineHandler {
 public:
  static KSPLineHandler& Instance();
  ~KSPLineHandler();
  KSPLineHandler(const KSPLineHandler&) = delete;
  KSPLineHandler& operator=(const KSPLineHandler&) = delete;

  // Device registry.
  void AddLineDevice(const std::string& deviceNumber, int typeCode, int tenant);
  void ProcessDeviceAddedEvent(const std::string& deviceNumber, int typeCode, int tenant);
  int ResetDeviceTable();
  void SendLineCloseToAllLines();

  // The lookup every exchange event uses: a plain decimal 1 to 9999 through the index, any other
  // non-empty text through the list, an empty one finds nothing.
  KSPTapiLineDevicePtr FindLineDeviceByNumber(const std::string& deviceNumber) const;
  KSPTapiLineDevicePtr FindLineDeviceByHandle(HDRVLINE hdLine) const;
  KSPTapiLineDevicePtr FindLineDeviceByCall(HDRVCALL hdCall) const;
  KSPTapiLineDevicePtr FindLineDeviceByDeviceID(DWORD deviceID) const;
  // List search; never finds "Unknown".
  KSPTapiLineDevicePtr FindLineDeviceByName(const std::string& deviceNumber) const;
  KSPTapiLineDevicePtr FindConferenceLine(const std::string& number) const;
  KSPTapiLineDevicePtr FindLineDeviceWithCallTo(const std::string& number) const;
  KSPTapiLineDevicePtr FindLineDeviceByOtherParty(const std::string& number) const;
  const KSPDeviceList& DeviceList() const { return m_DeviceList; }

  // TAPI's side.
  DWORD GetDeviceIDBase() const { return m_dwDeviceIDBase; }
  void SetDeviceIDBase(DWORD base) { m_dwDeviceIDBase = base; }
  int GetDeviceCount() const { return m_nDeviceCount; }
  void SetCompletionProc(ASYNC_COMPLETION completion) { m_lpfnCompletion = completion; }
  // Completion of an asynchronous request (nothing without a completion procedure).
  void Complete(DRV_REQUESTID requestID, LONG result) const;
  void SetLineCreateProc(HPROVIDER provider, LINEEVENT lineCreate);

  // Device records handed over by the download; the link's event handler counts them.
  std::atomic<int> m_nDownloadRecordCount{0};

  // Switch information.
  KSPSwitchInfo GetSwitchInfo() const;
  void SetSwitchInfo(KSPSwitchInfo info);
  // True for an exchange that is not system 13 and whose versions are at most these.
  bool IsOlderSwitch(int maxMajor, int maxMinor) const;

 private:
  KSPLineHandler();
  // Creates the device of a record and puts it into the list and the index; null for a record
  // type that makes none.
  KSPTapiLineDevicePtr Register(const std::string& deviceNumber, int typeCode, int tenant,
                                int sequence, std::string& traceText);

  std::atomic<DWORD> m_dwDeviceIDBase{0};
  std::array<KSPTapiLineDevicePtr, KSP_MAX_INDEXED_NUMBER + 1> m_DeviceIndex;
  KSPDeviceList m_DeviceList;
  std::atomic<int> m_nDeviceCount{0};
  std::atomic<ASYNC_COMPLETION> m_lpfnCompletion{nullptr};
  std::atomic<HPROVIDER> m_hProvider{0};
  std::atomic<LINEEVENT> m_lpfnLineCreate{nullptr};
  std::atomic<int> m_bFirstStation{0};
  mutable std::mutex m_SwitchInfoLock;
  KSPSwitchInfo m_SwitchInfo;
};
