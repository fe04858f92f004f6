/*
 * Checks the conversion of GUIDs to and from their braced text, through the com helpers and the
 * Windows-style calls.
 */
#include <gtest/gtest.h>

#include "com/objbase.h"

namespace {

constexpr GUID kSample = {
    0x0123ABCD, 0x4567, 0x89EF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

TEST(Guid, TextRoundTrip) {
  EXPECT_EQ(com::GuidToString(kSample), "{0123ABCD-4567-89EF-0123-456789ABCDEF}");
  EXPECT_EQ(com::GuidFromString("{0123abcd-4567-89ef-0123-456789abcdef}"), kSample);

  OLECHAR text[39];
  // The text has 38 characters and the terminating zero makes 39, which is also the return value.
  // A buffer of 38 is refused with 0 below.
  ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
  CLSID back{};
  EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, kSample);
  EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
}

TEST(Guid, MalformedTextIsRefused) {
  for (const char* bad :
       {"", "0123ABCD-4567-89EF-0123-456789ABCDEF", "{0123ABCD-4567-89EF-0123-456789ABCDE}",
        "{0123ABCD-4567-89EF-0123-456789ABCDEF0}", "{0123ABCD+4567-89EF-0123-456789ABCDEF}",
        "{0123ABCD-4567-89EF-01234-56789ABCDEF}", "{0123ABCG-4567-89EF-0123-456789ABCDEF}",
        "{ 123ABCD-4567-89EF-0123-456789ABCDEF}"})
    EXPECT_FALSE(com::GuidFromString(bad)) << bad;
  // Starts from a non-zero value so that the check below can see the failed conversion clear it.
  CLSID clsid = kSample;
  EXPECT_EQ(CLSIDFromString(u"{not a guid}", &clsid), CO_E_CLASSSTRING);
  EXPECT_EQ(clsid, GUID_NULL);
}

}  // namespace
