#pragma once
// What a line device asks of the one that made it: the completion of its asynchronous requests
// and what the exchange's version allows. Handed to every device at construction, so that a
// device never reaches for the line handler itself.
#include "tapi/tspi.h"

class KSPLineOwner {
 public:
  // Completion of an asynchronous request of the device.
  virtual void Complete(DRV_REQUESTID requestID, LONG result) const = 0;
  // True for an exchange that is not system 13 and whose version major.minor is at most this one.
  virtual bool IsOlderSwitch(int maxMajor, int maxMinor) const = 0;
  // The exchange's system identifier and software version (0 until it has reported them).
  virtual void GetSwitchVersion(int* systemID, int* major, int* minor) const = 0;

 protected:
  ~KSPLineOwner() = default;
};
