#pragma once
// A small in-process server for the COM layer's tests, built as libcom_test_server.so.
//   StartsWith(text, prefix) -> VT_BOOL: whether text begins with prefix (both VT_BSTR)
//   Greeting() -> VT_BSTR: "hello"
#include "com/server_registration.h"

inline constexpr DISPID TESTSRV_STARTSWITH = 1;
inline constexpr DISPID TESTSRV_GREETING = 2;

inline constexpr CLSID CLSID_TestServer = {
    0xE188FB1A, 0x3D73, 0x4BE7, {0x8F, 0x91, 0x7B, 0x0A, 0xA0, 0xEF, 0x1D, 0x41}};
// Registered by the tests but not served by the library.
inline constexpr CLSID CLSID_NotServed = {
    0xDBFFF72F, 0x3265, 0x4A6E, {0x90, 0xCB, 0x86, 0xA8, 0xE2, 0x8D, 0xB3, 0xCD}};

inline com::ServerRegistration TestServerRegistration(const char* library = "libcom_test_server.so",
                                                      CLSID clsid = CLSID_TestServer,
                                                      const char* progId = "ComTest.Server") {
  return {clsid,
          progId,
          library,
          "Apartment",
          {0x4209A119, 0x7D81, 0x4FD5, {0xA3, 0x3F, 0xF7, 0x82, 0x2D, 0x81, 0xF3, 0x69}},
          "_TestServer",
          {0x442A78C5, 0x429F, 0x4B8B, {0xBF, 0x7C, 0x22, 0x7E, 0x73, 0x41, 0x98, 0x88}},
          "1.0",
          "COM layer test server"};
}
