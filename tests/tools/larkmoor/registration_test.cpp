/*
 * Checks the registry entries that the library makes for its class, interface and type library,
 * and that unregistering removes them again. The entries are read through HKEY_CLASSES_ROOT, while
 * creation by ProgID shows their practical effect. The tests share one registry, so what one
 * leaves behind is what the next one finds.
 */
#include <gtest/gtest.h>

#include "larkmoor/pbook_srv.h"
#include "larkmoor_fixture.h"
#include "win/registry.h"

namespace {

// Reports a failed read with its key and value name but still returns, so one missing entry does
// not hide the checks after it.
std::string Read(const std::string& key, const std::string& value = "") {
  std::string data;
  EXPECT_TRUE(win::RegReadString(HKEY_CLASSES_ROOT, key, value, &data)) << key << " " << value;
  return data;
}

TEST(LarkmoorRegistration, EntersTheClassInterfaceAndTypeLibrary) {
  ASSERT_EQ(larkmoor_test::RegisterLarkmoor(), S_OK);
  const std::string clsid = com::GuidToString(CLSID_ClsPbookSrv);
  const std::string libid = com::GuidToString(LIBID_LarkmoorDLL);
  const std::string iid = com::GuidToString(IID__ClsPbookSrv);
  EXPECT_EQ(Read("LarkmoorDLL.ClsPbookSrv\\CLSID"), clsid);
  EXPECT_EQ(Read("CLSID\\" + clsid + "\\InprocServer32"), "liblarkmoor.so");
  EXPECT_EQ(Read("CLSID\\" + clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(Read("CLSID\\" + clsid + "\\ProgID"), "LarkmoorDLL.ClsPbookSrv");
  EXPECT_EQ(Read("CLSID\\" + clsid + "\\TypeLib"), libid);
  EXPECT_EQ(Read("Interface\\" + iid), "_ClsPbookSrv");
  EXPECT_EQ(Read("Interface\\" + iid + "\\TypeLib"), libid);
  EXPECT_EQ(Read("TypeLib\\" + libid + "\\6.0\\0\\win32"), "liblarkmoor.so");
  // HKCR is kept inside HKLM.
  EXPECT_TRUE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\" + clsid));
}

TEST(LarkmoorRegistration, UnregisterRemovesEveryEntryAndTheProgIdStopsResolving) {
  ASSERT_EQ(larkmoor_test::RegisterLarkmoor(), S_OK);
  // Proves that the ProgID resolved beforehand; otherwise the failure at the end would say nothing
  // about unregistering.
  IDispatch* registered = larkmoor_test::CreateByProgId();
  ASSERT_NE(registered, nullptr);
  registered->Release();
  EXPECT_EQ(larkmoor_test::UnregisterLarkmoor(), S_OK);
  for (const std::string& key :
       {std::string("LarkmoorDLL.ClsPbookSrv"), "CLSID\\" + com::GuidToString(CLSID_ClsPbookSrv),
        "Interface\\" + com::GuidToString(IID__ClsPbookSrv),
        "TypeLib\\" + com::GuidToString(LIBID_LarkmoorDLL)})
    EXPECT_FALSE(win::RegKeyExists(HKEY_CLASSES_ROOT, key)) << key;
  // Starts as success, so the error compared below must have been written by the call.
  HRESULT hr = S_OK;
  EXPECT_EQ(larkmoor_test::CreateByProgId(&hr), nullptr);
  EXPECT_EQ(hr, CO_E_CLASSSTRING);
}

// Deliberately registers nothing and needs a registry without the ProgID, which the test above
// leaves behind.
TEST(LarkmoorRegistration, AnUnregisteredProgIdCreatesNothing) {
  HRESULT hr = S_OK;
  EXPECT_EQ(larkmoor_test::CreateByProgId(&hr), nullptr);
  EXPECT_EQ(hr, CO_E_CLASSSTRING);
  // The path is never opened, because the call ends as soon as no object can be created.
  com::OwnedBstr path("/nowhere/Pbook.mdb"), table("Staff");
  EXPECT_EQ(larkmoor_test::CreateLateBound(path.Ref(), table.Ref(), &hr), VARIANT_FALSE);
  EXPECT_EQ(hr, CO_E_CLASSSTRING);
}

}  // namespace
