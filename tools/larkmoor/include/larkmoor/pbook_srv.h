#pragma once
// Larkmoor's one class, ClsPbookSrv: creates empty phone-book tables. Callers reach it late-bound
// by ProgID and dispatch id; the dual interface below is the same object's early-bound face.
#include "com/oleauto.h"

inline constexpr const char* LARKMOOR_PROGID = "LarkmoorDLL.ClsPbookSrv";
inline constexpr const char* LARKMOOR_LIBRARY = "liblarkmoor.so";
inline constexpr DISPID DISPID_CREATELARKMOOR = 0x60030000;

inline constexpr GUID LIBID_LarkmoorDLL = {
    0x9A26CA40, 0xE50A, 0x4E0A, {0x8D, 0xDD, 0x16, 0x29, 0x9B, 0x32, 0xC6, 0xEF}};
inline constexpr CLSID CLSID_ClsPbookSrv = {
    0xD53018CD, 0x54F1, 0x4326, {0xB7, 0x4F, 0x4D, 0x80, 0xA3, 0xD9, 0x5E, 0x56}};
inline constexpr IID IID__ClsPbookSrv = {
    0xC3520E31, 0x0BDD, 0x44ED, {0x91, 0xD0, 0xE1, 0xD1, 0x2D, 0x1D, 0x99, 0xA8}};

struct _ClsPbookSrv : IDispatch {
  // Creates the table *strTableName of the phone-book layout in the database file *strDBPath.
  // Always S_OK; *result is VARIANT_TRUE when the table was created. Both strings stay as they
  // were.
  virtual HRESULT CreateLarkmoor(BSTR* strDBPath, BSTR* strTableName, VARIANT_BOOL* result) = 0;

 protected:
  ~_ClsPbookSrv() = default;
};
