/*
 * Tests how the option password is kept in its registry value, matched against entered text and
 * moved to the hashed form. The fixture first creates the option key, because storing fails when
 * the key is absent. A test then puts a value in place, through StoreOptionPassword or straight
 * through the registry helpers, and compares the answers of the password functions with the raw
 * text read back. The "$argon2" prefix of that text tells the hash from an earlier form.
 */
#include "console/option_password.h"

#include <gtest/gtest.h>

#include "console/helpers.h"
#include "win/protect.h"
#include "win/registry.h"

namespace {

class OptionPassword : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, 0, nullptr, 0, KEY_ALL_ACCESS,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  static std::string StoredText() {
    std::string text;
    win::RegReadString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, OPTION_PASSWORD_VALUE, &text);
    return text;
  }
};

TEST_F(OptionPassword, NoneStoredMatchesOnlyTheEmptyText) {
  EXPECT_FALSE(IsOptionPasswordStored());
  EXPECT_TRUE(CheckOptionPassword(""));
  EXPECT_FALSE(CheckOptionPassword("x"));
}

TEST_F(OptionPassword, IsKeptAsASaltedHashComparedWithoutRegardToCase) {
  ASSERT_EQ(StoreOptionPassword("Harbour-7"), ERROR_SUCCESS);
  const std::string first = StoredText();
  EXPECT_TRUE(first.starts_with("$argon2")) << "a hash, never the text";
  // The first letter is left out so that a copy of the text is found with either a capital or a
  // small H.
  EXPECT_EQ(first.find("arbour"), std::string::npos);
  EXPECT_TRUE(IsOptionPasswordStored());
  for (const char* entered : {"Harbour-7", "harbour-7", "HARBOUR-7"})
    EXPECT_TRUE(CheckOptionPassword(entered)) << entered;
  // Near misses: nothing, one character short, a trailing blank and another last digit. Only case
  // is forgiven; blanks are not trimmed from what was entered.
  for (const char* entered : {"", "Harbour-", "Harbour-7 ", "Harbour-8"})
    EXPECT_FALSE(CheckOptionPassword(entered)) << entered;
  ASSERT_EQ(StoreOptionPassword("Harbour-7"), ERROR_SUCCESS);
  EXPECT_NE(StoredText(), first) << "salted: the same password hashes differently";
}

TEST_F(OptionPassword, AnEarlierValueIsAcceptedOnceAndReplacedByTheHash) {
  struct Case {
    const char* name;
    bool protectedForm;
  };
  // Each pass overwrites the value first, so the hash left by the clear text pass does not reach
  // the protected one.
  for (const Case& c : {Case{"clear text", false}, Case{"protected form", true}}) {
    SCOPED_TRACE(c.name);
    if (c.protectedForm)
      ASSERT_TRUE(win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, OPTION_PASSWORD_VALUE,
                                      win::ProtectSecret("opensesame")));
    else
      ASSERT_TRUE(win::RegWriteString(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, OPTION_PASSWORD_VALUE,
                                      "opensesame"));
    EXPECT_TRUE(IsOptionPasswordStored());
    // Has to run before the first successful CheckOptionPassword, which replaces the value this
    // call is meant to match.
    EXPECT_TRUE(MatchOptionPassword("opensesame"));
    EXPECT_FALSE(StoredText().starts_with("$argon2")) << "matching alone stores nothing";
    EXPECT_FALSE(CheckOptionPassword("wrong"));
    EXPECT_FALSE(StoredText().starts_with("$argon2")) << "a mismatch stores nothing";
    EXPECT_TRUE(CheckOptionPassword("opensesame"));
    EXPECT_TRUE(StoredText().starts_with("$argon2"));
    EXPECT_TRUE(CheckOptionPassword("opensesame"));
    EXPECT_FALSE(CheckOptionPassword("wrong"));
  }
}

TEST_F(OptionPassword, AProtectedValueOfAnotherMachineMatchesNothing) {
  std::vector<BYTE> blob = win::ProtectSecret("opensesame");
  ASSERT_FALSE(blob.empty());
  // One flipped bit in the last byte stands in for a blob this machine cannot unprotect. The check
  // for an empty blob comes first because back() needs at least one byte.
  blob.back() ^= 1;
  ASSERT_TRUE(
      win::RegWriteBinary(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY, OPTION_PASSWORD_VALUE, blob));
  EXPECT_TRUE(IsOptionPasswordStored());
  EXPECT_FALSE(CheckOptionPassword("opensesame"));
  // The empty text matches when nothing is stored, but an unreadable value still counts as a
  // stored password, so here it is refused.
  EXPECT_FALSE(CheckOptionPassword(""));
}

TEST_F(OptionPassword, TheKeyIsNeverCreated) {
  ASSERT_TRUE(win::RegDeleteTree(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY));
  EXPECT_NE(StoreOptionPassword("abc"), ERROR_SUCCESS);
  EXPECT_FALSE(win::RegKeyExists(HKEY_LOCAL_MACHINE, ORLEN_OPTION_KEY));
}

}  // namespace
