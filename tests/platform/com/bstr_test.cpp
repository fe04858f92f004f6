/*
 * Checks the layout and ownership of BSTR strings and what VariantClear does with them. The string
 * tests look at the memory around the text, at null and empty strings and at conversion from and
 * to UTF-8. The variant test passes one string through a borrowing and then an owning variant.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "com/oleauto.h"

namespace {

DWORD PrefixOf(BSTR text) {
  DWORD bytes = 0;
  // The byte count sits in the four bytes before the address that a BSTR points to.
  std::memcpy(&bytes, reinterpret_cast<const BYTE*>(text) - sizeof(DWORD), sizeof bytes);
  return bytes;
}

TEST(Bstr, CarriesItsByteLengthBeforeTheTextAndAZeroAfterIt) {
  const OLECHAR text[] = {u'a', u'\0', u'b'};
  // The length is given because a scan for the end would stop at the embedded zero. Three units of
  // two bytes make the prefix 6.
  BSTR bstr = SysAllocStringLen(text, 3);
  ASSERT_NE(bstr, nullptr);
  EXPECT_EQ(PrefixOf(bstr), 6u);
  EXPECT_EQ(SysStringByteLen(bstr), 6u);
  EXPECT_EQ(SysStringLen(bstr), 3u);  // the embedded zero counts
  EXPECT_EQ(bstr[1], u'\0');
  EXPECT_EQ(bstr[2], u'b');
  EXPECT_EQ(bstr[3], u'\0');
  SysFreeString(bstr);
}

TEST(Bstr, NullIsTheEmptyString) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(com::BstrToUtf8(nullptr), "");
  SysFreeString(nullptr);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(Bstr, Utf8RoundTripKeepsTextOutsideLatin1) {
  const std::string path = "/srv/전화번호부/Pbook.mdb";
  com::OwnedBstr text(path);
  // Five units for "/srv/", five Hangul syllables, a slash and nine for the file name make 20; in
  // UTF-8 the same path takes 30 bytes.
  EXPECT_EQ(SysStringLen(text.Get()), 20u);  // UTF-16 units, not bytes
  EXPECT_EQ(com::BstrToUtf8(text.Get()), path);
}

TEST(Variant, ClearFreesAnOwnedStringButNothingBehindAReference) {
  BSTR kept = com::AllocBstr("kept");
  VARIANT byReference;
  VariantInit(&byReference);
  byReference.vt = VT_BSTR | VT_BYREF;
  byReference.pbstrVal = &kept;
  EXPECT_EQ(VariantClear(&byReference), S_OK);
  EXPECT_EQ(byReference.vt, VT_EMPTY);
  EXPECT_EQ(com::BstrToUtf8(kept), "kept");

  VARIANT owned;
  VariantInit(&owned);
  owned.vt = VT_BSTR;
  owned.bstrVal = kept;  // the variant now owns it; the sanitizers see a leak or double free
  EXPECT_EQ(VariantClear(&owned), S_OK);
  EXPECT_EQ(owned.vt, VT_EMPTY);
  EXPECT_EQ(owned.bstrVal, nullptr);
}

}  // namespace
