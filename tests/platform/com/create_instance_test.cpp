/*
 * Follows the creation of a COM object from ProgID to class id to library to class factory, and
 * then calls the object through COleDispatchDriver. Tests first write registry entries with
 * com::RegisterServer, usually for the test server library, and then create the object or expect
 * the error that belongs to the step that fails. The fixture at the end registers the server and
 * connects a driver before each of its tests.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "com/dispatch_driver.h"
#include "test_server.h"
#include "testing/temp_root.h"
#include "win/registry.h"

namespace {

std::string ClsidKey(REFCLSID clsid) { return "CLSID\\" + com::GuidToString(clsid); }

HRESULT CreateByProgId(const char16_t* progId, IDispatch** dispatch) {
  CLSID clsid{};
  // A failed lookup returns its own error and leaves the caller's pointer untouched, so a test can
  // tell an unknown ProgID from a class that cannot be created.
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(dispatch));
}

TEST(CreateInstance, ByProgIdThroughTheRegistry) {
  ASSERT_EQ(com::RegisterServer(TestServerRegistration()), S_OK);
  IDispatch* dispatch = nullptr;
  ASSERT_EQ(CreateByProgId(u"ComTest.Server", &dispatch), S_OK);
  ASSERT_NE(dispatch, nullptr);
  IUnknown* unknown = nullptr;
  EXPECT_EQ(dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // The new object has one reference and QueryInterface adds a second, so this release leaves 1
  // and the next one 0. Another count would mean that creation leaked or lost a reference.
  EXPECT_EQ(unknown->Release(), 1u);
  EXPECT_EQ(dispatch->Release(), 0u);
}

TEST(CreateInstance, UnregisterRemovesEveryEntry) {
  const com::ServerRegistration server = TestServerRegistration();
  ASSERT_EQ(com::RegisterServer(server), S_OK);
  std::string library;
  EXPECT_TRUE(win::RegReadString(HKEY_CLASSES_ROOT, ClsidKey(server.clsid) + "\\InprocServer32", "",
                                 &library));
  EXPECT_EQ(library, "libcom_test_server.so");
  // The entry was registered through the classes root and is read here from the machine's
  // Software\\Classes, so both paths must lead to the same data.
  EXPECT_TRUE(win::RegKeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\ComTest.Server\\CLSID"));

  EXPECT_EQ(com::UnregisterServer(server), S_OK);
  for (const std::string& key : {std::string("ComTest.Server"), ClsidKey(server.clsid),
                                 "Interface\\" + com::GuidToString(server.iid),
                                 "TypeLib\\" + com::GuidToString(server.libid)})
    EXPECT_FALSE(win::RegKeyExists(HKEY_CLASSES_ROOT, key)) << key;
  IDispatch* dispatch = nullptr;
  EXPECT_EQ(CreateByProgId(u"ComTest.Server", &dispatch), CO_E_CLASSSTRING);
  EXPECT_EQ(com::UnregisterServer(server), S_OK);  // nothing left to remove is no failure
}

// Registers the test server's class under a library value and asks for it.
HRESULT CreateWithLibrary(const std::string& library, CLSID clsid = CLSID_TestServer,
                          DWORD context = CLSCTX_INPROC_SERVER) {
  // Registers again over whatever an earlier call left, so successive calls can change the library
  // value of the same class.
  EXPECT_EQ(com::RegisterServer(TestServerRegistration(library.c_str(), clsid)), S_OK);
  IUnknown* object = nullptr;
  const HRESULT hr =
      CoCreateInstance(clsid, nullptr, context, IID_IUnknown, reinterpret_cast<void**>(&object));
  if (object) object->Release();
  return hr;
}

TEST(CreateInstance, FailuresSayWhy) {
  IDispatch* dispatch = nullptr;
  EXPECT_EQ(CreateByProgId(u"ComTest.Nobody", &dispatch), CO_E_CLASSSTRING);
  EXPECT_EQ(CreateByProgId(u"", &dispatch), CO_E_CLASSSTRING);
  IUnknown* object = nullptr;
  // This has to come before the CreateWithLibrary calls, because they register the class and would
  // hide the error for an unregistered one.
  EXPECT_EQ(CoCreateInstance(CLSID_TestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);
  // The class is registered by now, but only as an in-process server, so asking for a local server
  // finds nothing.
  EXPECT_EQ(CreateWithLibrary("libcom_test_server.so", CLSID_TestServer, CLSCTX_LOCAL_SERVER),
            REGDB_E_CLASSNOTREG);
  // The next three fail one step later each time: the library is not found, it loads but has no
  // class factory entry, and its entry refuses the class.
  EXPECT_EQ(CreateWithLibrary("libcom_no_such_server.so"), CO_E_DLLNOTFOUND);
  EXPECT_EQ(CreateWithLibrary("libcom_no_factory.so"), CO_E_ERRORINDLL);
  EXPECT_EQ(CreateWithLibrary("libcom_test_server.so", CLSID_NotServed), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(CreateWithLibrary("libcom_test_server.so"), S_OK);
  EXPECT_EQ(object, nullptr);
}

TEST(CreateInstance, ALibraryNamedByPathIsNeverLoaded) {
  // A working server, copied where the registry could point.
  const std::filesystem::path elsewhere =
      testing_support::MakeTempDir("elsewhere") / "libcopied_server.so";
  // The copy is a complete server, so a refusal can only come from the way its library is named.
  std::filesystem::copy_file(testing_support::LibDir() / "libcom_test_server.so", elsewhere);
  for (const std::string& library :
       {elsewhere.string(), std::string("../lib/libcom_test_server.so"), std::string("..")})
    EXPECT_EQ(CreateWithLibrary(library), CO_E_DLLNOTFOUND) << library;
  // With RTLD_NOLOAD dlopen returns a handle only for a library that is already loaded. Null
  // therefore shows that the copy was never brought into the process, not merely that creation
  // failed.
  EXPECT_EQ(dlopen(elsewhere.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(CreateInstance, AProgIdIsOneKeyName) {
  // HKCR\Outer\Inner\CLSID holds a class id, but "Outer\Inner" names a path, not a ProgID.
  ASSERT_EQ(com::RegisterServer(
                TestServerRegistration("libcom_test_server.so", CLSID_TestServer, "Outer\\Inner")),
            S_OK);
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Outer\\Inner", &clsid), CO_E_CLASSSTRING);
  // Outer exists only as the parent of Inner and has no class id of its own, so it is no ProgID
  // either.
  EXPECT_EQ(CLSIDFromProgID(u"Outer", &clsid), CO_E_CLASSSTRING);
}

class DispatchDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(com::RegisterServer(TestServerRegistration()), S_OK);
    ASSERT_TRUE(m_driver.CreateDispatch("ComTest.Server"));
  }

  // Calls the server's two-argument method with the text first and the prefix second. The variants
  // only borrow the strings, which the OwnedBstr objects free at the end, so the variants must not
  // be cleared.
  BOOL StartsWith(const char* text, const char* prefix, HRESULT* hr) {
    com::OwnedBstr first(text), second(prefix);
    VARIANTARG args[2];
    VariantInit(&args[0]);
    VariantInit(&args[1]);
    args[0].vt = args[1].vt = VT_BSTR;
    args[0].bstrVal = first.Get();
    args[1].bstrVal = second.Get();
    // Neither TRUE nor FALSE, so a call that leaves the result unwritten fails both comparisons.
    BOOL result = -5;
    *hr = m_driver.InvokeHelper(TESTSRV_STARTSWITH, DISPATCH_METHOD, VT_BOOL, &result, args);
    return result;
  }

  COleDispatchDriver m_driver;
};

TEST_F(DispatchDriver, PassesArgumentsInCallOrderAndReturnsTheBoolean) {
  HRESULT hr = E_FAIL;
  EXPECT_EQ(StartsWith("harborline", "harbor", &hr), TRUE);
  EXPECT_EQ(hr, S_OK);
  // Swapping the arguments gives the other answer, which would expose a driver that passes them in
  // the wrong order.
  EXPECT_EQ(StartsWith("harbor", "harborline", &hr), FALSE);
  EXPECT_EQ(hr, S_OK);
}

TEST_F(DispatchDriver, AResultOfAnotherTypeIsAMismatch) {
  BOOL result = FALSE;
  // The greeting is a string, and asking for it as a boolean must fail rather than be converted.
  EXPECT_EQ(m_driver.InvokeHelper(TESTSRV_GREETING, DISPATCH_METHOD, VT_BOOL, &result, {}),
            DISP_E_TYPEMISMATCH);  // and the string result is freed
  EXPECT_EQ(m_driver.InvokeHelper(99, DISPATCH_METHOD, VT_EMPTY, nullptr, {}),
            DISP_E_MEMBERNOTFOUND);
}

TEST_F(DispatchDriver, NothingToCallAfterRelease) {
  m_driver.ReleaseDispatch();
  EXPECT_EQ(m_driver.Dispatch(), nullptr);
  EXPECT_EQ(m_driver.InvokeHelper(TESTSRV_GREETING, DISPATCH_METHOD, VT_EMPTY, nullptr, {}),
            E_UNEXPECTED);
  HRESULT error = S_OK;
  // The optional second argument receives the reason, here the error of the ProgID lookup.
  EXPECT_FALSE(m_driver.CreateDispatch("ComTest.Nobody", &error));
  EXPECT_EQ(error, CO_E_CLASSSTRING);
}

}  // namespace
