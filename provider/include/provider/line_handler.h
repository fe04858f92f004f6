#pragma once
// The provider's one process-wide object: it owns every line device, finds the device a TAPI
// request or an exchange event is about, creates devices from the exchange's device records,
// announces devices that appear later and closes or forgets all lines when the link goes.
//
// Devices live in the device list and, for numbers 1 to 9999, in a direct index; both hold
// std::shared_ptr shares and change only under the list's lock, and every lookup returns a
// share. A reset therefore never leaves an entry pointing at a deleted device, and a device
// that a thread has just found is deleted only after that thread lets it go.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "link/event_sink.h"
#include "provider/device_list.h"
#include "provider/download_buffers.h"
#include "provider/number_text.h"
#include "tapi/tspi.h"

// The number of the first station or voice-mail port added; the link's system queries use it.
std::string KSPFirstStationNumber();

// The call reason of a delivered event as the line devices take it (4 and 10 to 15 become 4),
// with the text the trace shows for it.
int KSPMapDeliveredReason(int callReason, const char** text);

// What the switch-version event reports of the exchange.
struct KSPSwitchInfo {
  int m_nSystemID = 0;
  int m_nMajorVersion = 0;
  int m_nMinorVersion = 0;
  int m_nYear = 0;
  int m_nMonth = 0;
  int m_nDay = 0;
  std::string m_strModelName;
  std::string m_strVersion;
  std::string m_strDate;
  std::string m_strCountry;
};

// It is also the sink of the link's event handler: every decoded exchange event arrives here.
class KSPLineHandler : public KSPEventSink, public KSPLineOwner {
 public:
  static KSPLineHandler& Instance();
  ~KSPLineHandler() override;
  KSPLineHandler(const KSPLineHandler&) = delete;
  KSPLineHandler& operator=(const KSPLineHandler&) = delete;

  // Device registry.
  void AddLineDevice(const std::string& deviceNumber, int typeCode, int tenant) override;
  // 1 when the device was known or is created, else 0.
  int ProcessDeviceAddedEvent(const KSPVRXDeviceEvent& event) override;
  int ResetDeviceTable();
  void SendLineCloseToAllLines();

  // The lookup every exchange event uses: a plain decimal 1 to 9999 through the index, any other
  // non-empty text through the list, an empty one finds nothing.
  KSPTapiLineDevicePtr FindLineDeviceByNumber(const std::string& deviceNumber) const;
  // The same for a number as an event carries it: a plain one goes to the index by its value.
  KSPTapiLineDevicePtr FindLineDeviceByNumber(const KSPDeviceNumber& number) const;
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
  int GetDeviceIDBase() const override { return static_cast<int>(m_dwDeviceIDBase.load()); }
  void SetDeviceIDBase(DWORD base) { m_dwDeviceIDBase = base; }
  int GetDeviceCount() const { return m_nDeviceCount; }
  void SetCompletionProc(ASYNC_COMPLETION completion) { m_lpfnCompletion = completion; }
  // Completion of an asynchronous request (nothing without a completion procedure).
  void Complete(DRV_REQUESTID requestID, LONG result) const override;
  void SetLineCreateProc(HPROVIDER provider, LINEEVENT lineCreate);

  // Device records handed over by the download; the link's event handler counts them.
  std::atomic<int> m_nDownloadRecordCount{0};

  // Provider start and stop.
  // Connects to the exchange named in the registry, starts the link threads and waits for the
  // device download; *lineCount is the number of devices, 0 on any failure (everything stopped).
  LONG ProviderEnumDevices(DWORD permanentProviderID, LPDWORD lineCount, LPDWORD phoneCount,
                           HPROVIDER provider, LINEEVENT lineCreate);
  // Keeps the completion procedure and adds base to every device's ID.
  LONG ProviderInit(DWORD deviceIDBase, ASYNC_COMPLETION completion);
  // Fails pending requests, re-initialises and closes every line, stops and joins every link
  // thread, closes the socket, deletes the devices and forgets the exchange's version, so a new
  // start begins from a clean state.
  LONG ProviderShutdown();
  void SendReinitToAllLines();
  // A table reset keeps the first station; a new provider start learns its own.
  void ForgetFirstStation();
  // False when the settings key is missing; a missing value reads as empty or 0.
  bool ReadLinkSettings(std::string& address, DWORD& port) const;
  LONG ProcessProviderCreateLineDevice(DWORD_PTR tempID, DWORD deviceID);
  LONG ProviderUIIdentify(LPWSTR uiLibraryName) const;
  LONG ProviderInstall(HWND owner, DWORD permanentProviderID);
  LONG ProviderConfig(HWND owner, DWORD permanentProviderID);
  LONG ProviderRemove() const { return 0; }
  LONG NegotiateTSPIVersion(DWORD deviceID, DWORD lowVersion, DWORD highVersion,
                            LPDWORD version) const;
  LONG NegotiateExtVersion(DWORD deviceID, DWORD tspiVersion, DWORD lowVersion, DWORD highVersion,
                           LPDWORD extVersion) const;
  LONG ProcessLineSelectExtVersion(HDRVLINE hdLine, DWORD extVersion) const { return 0; }
  LONG ProcessLineSetDevConfig() const { return LINEERR_OPERATIONUNAVAIL; }
  LONG ProcessLineSetLineDevStatus() const { return LINEERR_OPERATIONUNAVAIL; }

  // Request routing. Each operation finds the line device of its request (by device ID, line
  // handle or call handle) and answers a LINEERR_ code when there is none. The asynchronous ones
  // claim the line for the request before its request method runs, so a second request on a busy
  // line is refused with LINEERR_RESOURCEUNAVAIL and the request method finds its own ID stored;
  // only the device-specific request reaches a busy line, since its cancel letter is meant for
  // one. A start step that finishes at once is completed here, one that waits is completed by
  // CompleteRequest, and either way TAPI sees exactly one completion.
  LONG ProcessLineGetDevCaps(DWORD deviceID, DWORD tspiVersion, DWORD extVersion,
                             LPLINEDEVCAPS caps);
  LONG ProcessLineGetAddressCaps(DWORD deviceID, DWORD addressID, DWORD tspiVersion,
                                 DWORD extVersion, LPLINEADDRESSCAPS caps);
  LONG ProcessLineGetDevConfig(DWORD deviceID, LPVARSTRING config, LPCWSTR deviceClass);
  LONG ProcessLineGetExtensionID(DWORD deviceID, DWORD tspiVersion, LPLINEEXTENSIONID extensionID);
  LONG ProcessLineGetIcon(DWORD deviceID, LPCWSTR deviceClass, LPHICON icon);
  LONG ProcessLineOpen(DWORD deviceID, HTAPILINE htLine, LPHDRVLINE lphdLine, DWORD tspiVersion,
                       LINEEVENT eventProc);
  LONG ProcessLineClose(HDRVLINE hdLine);
  LONG ProcessLineGetID(HDRVLINE hdLine, DWORD addressID, HDRVCALL hdCall, DWORD select,
                        LPVARSTRING deviceID, LPCWSTR deviceClass);
  LONG ProcessLineGetLineDevStatus(HDRVLINE hdLine, LPLINEDEVSTATUS status);
  LONG ProcessLineGetAddressStatus(HDRVLINE hdLine, DWORD addressID, LPLINEADDRESSSTATUS status);
  LONG ProcessLineGetAddressID(HDRVLINE hdLine, LPDWORD addressID, DWORD addressMode,
                               LPCWSTR address, DWORD size);
  LONG ProcessLineGetNumAddressIDs(HDRVLINE hdLine, LPDWORD numAddressIDs);
  LONG ProcessLineSetStatusMessages(HDRVLINE hdLine, DWORD lineStates, DWORD addressStates);
  LONG ProcessLineSetDefaultMediaDetection(HDRVLINE hdLine, DWORD mediaModes);
  LONG ProcessLineConditionalMediaDetection(HDRVLINE hdLine, DWORD mediaModes,
                                            const LINECALLPARAMS* callParams);
  LONG ProcessLineGetCallInfo(HDRVCALL hdCall, LPLINECALLINFO info);
  LONG ProcessLineGetCallStatus(HDRVCALL hdCall, LPLINECALLSTATUS status);
  LONG ProcessLineGetCallAddressID(HDRVCALL hdCall, LPDWORD addressID);
  LONG ProcessLineSetCallParams(DRV_REQUESTID requestID, HDRVCALL hdCall, DWORD bearerMode);
  LONG ProcessLineSetAppSpecific(HDRVCALL hdCall, DWORD appSpecific);
  LONG ProcessLineSetMediaMode(HDRVCALL hdCall, DWORD mediaMode);
  LONG ProcessLineCloseCall(HDRVCALL hdCall);
  LONG ProcessLineGenerateDigits(HDRVCALL hdCall, DWORD digitMode, LPCWSTR digits, DWORD duration);
  LONG ProcessLineSetCallData(DRV_REQUESTID requestID, HDRVCALL hdCall, LPVOID data, DWORD size);
  LONG ProcessLineMakeCall(DRV_REQUESTID requestID, HDRVLINE hdLine, HTAPICALL htCall,
                           LPHDRVCALL lphdCall, LPCWSTR destination);
  LONG ProcessLineDial(DRV_REQUESTID requestID, HDRVCALL hdCall, LPCWSTR destination);
  LONG ProcessLineAnswer(DRV_REQUESTID requestID, HDRVCALL hdCall);
  LONG ProcessLineDrop(DRV_REQUESTID requestID, HDRVCALL hdCall);
  LONG ProcessLineHold(DRV_REQUESTID requestID, HDRVCALL hdCall);
  LONG ProcessLineUnhold(DRV_REQUESTID requestID, HDRVCALL hdCall);
  LONG ProcessLineSetupTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall, HTAPICALL htConsultCall,
                                LPHDRVCALL lphdConsultCall, const LINECALLPARAMS* callParams);
  LONG ProcessLineCompleteTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall, HDRVCALL hdConsultCall,
                                   HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                                   DWORD transferMode);
  LONG ProcessLineBlindTransfer(DRV_REQUESTID requestID, HDRVCALL hdCall, LPCWSTR destination);
  LONG ProcessLineSwapHold(DRV_REQUESTID requestID, HDRVCALL hdActiveCall, HDRVCALL hdHeldCall);
  LONG ProcessLineRedirect(DRV_REQUESTID requestID, HDRVCALL hdCall, LPCWSTR destination);
  LONG ProcessLinePark(DRV_REQUESTID requestID, HDRVCALL hdCall, DWORD parkMode, LPCWSTR dirAddress,
                       LPVARSTRING nonDirAddress);
  LONG ProcessLineUnpark(DRV_REQUESTID requestID, HDRVLINE hdLine, DWORD addressID,
                         HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR destination);
  LONG ProcessLineSetupConference(DRV_REQUESTID requestID, HDRVCALL hdCall, HDRVLINE hdLine,
                                  HTAPICALL htConfCall, LPHDRVCALL lphdConfCall,
                                  HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                  DWORD numParties, const LINECALLPARAMS* callParams);
  LONG ProcessLinePrepareAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                         HTAPICALL htConsultCall, LPHDRVCALL lphdConsultCall,
                                         const LINECALLPARAMS* callParams);
  LONG ProcessLineAddToConference(DRV_REQUESTID requestID, HDRVCALL hdConfCall,
                                  HDRVCALL hdConsultCall);
  LONG ProcessLineRemoveFromConference(DRV_REQUESTID requestID, HDRVCALL hdCall);
  LONG ProcessLinePickup(DRV_REQUESTID requestID, HDRVLINE hdLine, DWORD addressID,
                         HTAPICALL htCall, LPHDRVCALL lphdCall, LPCWSTR destination,
                         LPCWSTR groupID);
  LONG ProcessLineForward(DRV_REQUESTID requestID, HDRVLINE hdLine, DWORD allAddresses,
                          DWORD addressID, const LINEFORWARDLIST* forwardList,
                          DWORD numRingsNoAnswer, HTAPICALL htConsultCall,
                          LPHDRVCALL lphdConsultCall, const LINECALLPARAMS* callParams);
  LONG ProcessLineCompleteCall(DRV_REQUESTID requestID, HDRVCALL hdCall, LPDWORD completionID,
                               DWORD completionMode, DWORD messageID);
  LONG ProcessLineUncompleteCall(DRV_REQUESTID requestID, HDRVLINE hdLine, DWORD completionID);
  LONG ProcessLineDevSpecific(DRV_REQUESTID requestID, HDRVLINE hdLine, DWORD addressID,
                              HDRVCALL hdCall, LPVOID params, DWORD size);

  // Runs the pending step of the line of deviceNumber with an exchange event's reply code and
  // other party. 1 when the line was found and had a continuation, else 0.
  int CompleteRequest(KSPReplyCode reply, const std::string& deviceNumber,
                      const std::string& otherNumber);
  // The same for lines the caller has looked up already (other is null for an unknown party).
  int CompleteRequest(KSPReplyCode reply, const KSPTapiLineDevicePtr& device,
                      const KSPTapiLineDevice* other, const std::string& otherNumber);

  // Registers a line device made elsewhere in the list and the index (tests bring device classes
  // of their own); the device count is left alone.
  void InsertLineDevice(const KSPTapiLineDevicePtr& device);

  // Event sink: the device download and the events the line handler acts on so far; every
  // other event is traced as not handled and answers 0.
  void IncrementDownloadRecordCount() override { ++m_nDownloadRecordCount; }
  int EventNotHandled(KSPEventKind kind, const KSPVRXEventRecord& record) override;
  // Call events: each advances the pending requests of its parties, then runs the line
  // devices' handlers on their lines; a party without a line is skipped.
  int ProcessInitiatedEvent(const KSPVRXEvent& event) override;
  int ProcessDeliveredEvent(const KSPVRXDeliveredEvent& event) override;
  int ProcessCallerInfoEvent(const KSPVRXPartyEvent& event) override;
  int ProcessConnectedEvent(const KSPVRXPartyEvent& event) override;
  int ProcessOnHookEvent(const KSPVRXPartyEvent& event) override;
  int ProcessHeldEvent(const KSPVRXPartyEvent& event) override;
  int ProcessRetrievedEvent(const KSPVRXPartyEvent& event) override;
  int ProcessFailedEvent(const KSPVRXFailedEvent& event) override;
  int ProcessDivertedEvent(const KSPVRXDivertedEvent& event) override;
  int ProcessConferenceEvent(const KSPVRXEvent& event) override;
  // KSP_TRANSFER_KEEP when the transfer came before its delivered event.
  int ProcessTransferEvent(const KSPVRXTransferEvent& event) override;
  int ProcessNetworkReachedEvent(const KSPVRXDivertedEvent& event) override;
  int ProcessBusyEvent(const KSPVRXBusyEvent& event) override;
  int ProcessDTMFEvent(const KSPVRXDTMFEvent& event) override;
  int ProcessDNISEvent(const KSPVRXDNISEvent& event) override;
  int ProcessParkedCallRetrieval(const KSPVRXPartyEvent& event) override;
  int ProcessSystemHoldRetrieval(const KSPVRXPartyEvent& event) override;
  int ProcessParkedUnparkedEvent(const KSPVRXParkedEvent& event) override;
  int ProcessCallbackEvent(const KSPVRXCallbackEvent& event) override;
  int ProcessDirectedParkedEvent(const KSPVRXDirectedParkedEvent& event) override;
  int ProcessDeviceRemovedEvent(const KSPVRXEvent& event) override;
  int ProcessDeviceModifiedEvent(const KSPVRXDeviceModifiedEvent& event) override;
  // 1 when the line of party has an OFFERING reminder call from calling.
  int HasRecallOffering(const std::string& calling, const std::string& party) const;
  // Takes the exchange's system and versions from the version block and releases the start's
  // wait for them; a block shorter than 19 bytes changes nothing and answers 0.
  int ProcessSwitchVersionInfoEvent(const KSPVRXQueryResponseEvent& event) override;

  // Station status (line_handler_status_events.cpp).
  int ProcessDNDEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessForwardingEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessForwardAllEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessMsgWaitingEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessSetResetCallbackEvent(const KSPVRXCallbackSetEvent& event) override;
  int ProcessQueryCallbackEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessStationLockEvent(const KSPVRXStationLockEvent& event) override;
  int ProcessVacantStationMessage(const KSPVRXVacantStationMessageEvent& event) override;
  int ProcessStationNameEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessVoiceMailCountEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessVoiceMailAutoAnswerEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessVoiceMailRecordEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessDayNightEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessRegisterToVLEvent(const KSPVRXRegisterToVLEvent& event) override;
  int ProcessIMResponseEvent(const KSPVRXIMResponseEvent& event) override;
  int ProcessIMEvent(const KSPVRXIMEvent& event) override;
  int ProcessStatusSnapshotEvent(const KSPVRXQueryResponseEvent& event) override;
  // The answer to a line's call-status query (call_status_sync.cpp); 0 when no query of the
  // line's is outstanding.
  int ProcessDeviceCallStatusEvent(const KSPVRXQueryResponseEvent& event) override;

  // Table downloads and their updates (table_downloads.cpp).
  int ProcessStationGroupListDownloadEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessSpecificStationGroupEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessStationGroupListOnlyEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessStationGroupListUpdateEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessSpeedDialListDownloadEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessSpeedDialListUpdateEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessDIDTableListDownloadEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessDIDTableListUpdateEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessCLITableListDownloadEvent(const KSPVRXQueryResponseEvent& event) override;
  int ProcessCLITableListUpdateEvent(const KSPVRXQueryResponseEvent& event) override;
  int CompleteCLITableListDownload() override;
  int ProcessOrbitParkedStatusEvent(const KSPVRXQueryResponseEvent& event) override;

  // Programming-service answers (programming_replies.cpp).
  int ProcessConfiraLoginRSEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraStnInfoEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraStnInfoEventForTDXV2(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraStnSpdDialEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraStnSpdDialEventForTDXV2(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraStnKeyProgEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraStnKeyProgEventForTDXV2(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraStnPMsgEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraDConfGrpEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraAllExecStsEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraExecStatusEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;
  int ProcessConfiraUpdateResonseEvent(const KSPVRXConfiraInfoDownloadEvent& event) override;

  // Switch information.
  KSPSwitchInfo GetSwitchInfo() const;
  void SetSwitchInfo(KSPSwitchInfo info);
  // True for an exchange that is not system 13 and whose version major.minor is at most this one.
  bool IsOlderSwitch(int maxMajor, int maxMinor) const override;
  void GetSwitchVersion(int* systemID, int* major, int* minor) const override;

 private:
  KSPLineHandler();
  // Creates the device of a record and puts it into the list and the index; null for a record
  // type that makes none.
  KSPTapiLineDevicePtr Register(const std::string& deviceNumber, int typeCode, int tenant,
                                int sequence, std::string& traceText);
  // Completes the line's pending request with LINEERR_OPERATIONFAILED and drops its
  // continuation.
  void FailPendingRequest(KSPTapiLineDevice& device) const;
  // The lines of numbers idle their calls with party.
  void IdleCallsOf(const std::vector<std::string>& numbers, const std::string& party) const;
  // After the master of a conference left: the first station among the members becomes the new
  // master. The list is emptied.
  void ChooseConferenceMaster(const std::string& departed, KSPMemberList& members);
  // The line's calls after the exchange reported its calls there: their number, the state code
  // of the active one and its other party.
  void SyncCallsWithExchange(KSPTapiLineDevice& line, int calls, int stateCode,
                             const std::string& destination);

  std::atomic<DWORD> m_dwDeviceIDBase{0};
  KSPDeviceList m_DeviceList;
  std::atomic<int> m_nDeviceCount{0};
  std::atomic<ASYNC_COMPLETION> m_lpfnCompletion{nullptr};
  std::atomic<HPROVIDER> m_hProvider{0};
  std::atomic<LINEEVENT> m_lpfnLineCreate{nullptr};
  std::atomic<int> m_bFirstStation{0};
  mutable std::mutex m_SwitchInfoLock;
  KSPSwitchInfo m_SwitchInfo;

  // Hands a collected table to the line that asked for it, completes its request with reply
  // and empties the table.
  void DeliverTable(KSPTapiLineDevice& line, DWORD dataFlag, int countOffset, KSPRecordTable& table,
                    KSPReplyCode reply);
  // Data the exchange sent by itself: the block and its notifications.
  static void DeliverUnsolicited(KSPTapiLineDevice& line, KSPAddressData data);
  // The console-registered lines; only number's line when it is one of them.
  std::vector<KSPTapiLineDevicePtr> ConsoleLines(const std::string& number) const;
  // A table changed: its update flag to the console lines; a download in progress is dropped.
  void AnnounceTableChange(const std::string& number, DWORD dataFlag, KSPRecordTable& table);
  // One segment of a group; on the last one the group goes into the group table.
  void AddGroupSegment(const KSPVRXQueryResponseEvent& event, bool last);

  // A forward type of the exchange applied to the line; the reply code it drives (0 for a type
  // that changes nothing).
  static KSPReplyCode ApplyForwardType(KSPTapiLineDevice& line, int type,
                                       const std::string& destination);
  // A voice-mail or day/night value at offset of the standing header, with its reply code.
  int StoreStationValue(const KSPVRXQueryResponseEvent& event, int offset, DWORD value,
                        KSPReplyCode reply);

  // A programming-service answer in one piece: the body in a block of blockSize bytes.
  int StoreSingleAnswer(const KSPVRXConfiraInfoDownloadEvent& event, DWORD dataFlag,
                        DWORD blockSize, KSPReplyCode reply);
  // One segment of an answer collected in buffer; the last one hands count records of
  // recordSize (at most maxCount) to the line under dataFlag.
  struct KSPSegmentedAnswer {
    DWORD dataFlag;
    DWORD recordSize;
    DWORD maxCount;
    int countOffset;
    KSPReplyCode reply;
  };
  int CollectSegment(const KSPVRXConfiraInfoDownloadEvent& event, KSPSegmentBuffer& buffer,
                     const KSPSegmentedAnswer& answer);

  // Used only on the link's event handler thread.
  KSPDownloadBuffers m_Downloads;
};
