#pragma once
// Console's dispatch driver for the phone-book table service, bound late: the object is created
// by its ProgID and its one method is called by dispatch id, as the service's type library is
// not read.
#include "com/dispatch_driver.h"

inline constexpr const char* PBOOKSRV_PROGID = "LarkmoorDLL.ClsPbookSrv";
// The service's library, registered at Console's start when its class is not.
inline constexpr const char* PBOOKSRV_LIBRARY = "liblarkmoor.so";
inline constexpr DISPID PBOOKSRV_DISPID_CREATELARKMOOR = 0x60030000;

class CPbookSrvDriver : public COleDispatchDriver {
 public:
  // Creates the table *strTableName of the phone-book layout in the database *strDBPath. FALSE
  // when the service says so and when it could not be called; the caller keeps and frees both
  // strings.
  BOOL CreateLarkmoor(BSTR* strDBPath, BSTR* strTableName);
};
