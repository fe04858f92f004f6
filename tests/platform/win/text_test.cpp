/*
 * Runs tables of text through the conversions between UTF-8, UTF-16 and ANSI and compares exact
 * results. Valid text must survive the trip both ways, while malformed input is expected to give
 * replacement characters, or question marks in ANSI, and not an error. Non-ASCII text is written
 * as escapes, so the expected values do not depend on the encoding of the source.
 */
#include <gtest/gtest.h>

#include <string>

#include "win/text.h"

namespace {

struct RoundTrip {
  const char* utf8;
  std::u16string utf16;
};

TEST(Text, Utf8AndUtf16RoundTrip) {
  // Code points above U+FFFF need a surrogate pair. For U+1F600, subtracting 0x10000 leaves
  // 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00.
  const RoundTrip cases[] = {
      {"", u""},
      {"plain ASCII", u"plain ASCII"},
      {"caf\xC3\xA9", u"caf\u00e9"},
      {"\xE2\x82\xAC 5", u"\u20ac 5"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", u"\u65e5\u672c"},
      {"\xF0\x9F\x98\x80!", std::u16string{char16_t(0xD83D), char16_t(0xDE00), u'!'}},
      {"\xF4\x8F\xBF\xBF", std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}},  // U+10FFFF
  };
  for (const auto& [utf8, utf16] : cases) {
    SCOPED_TRACE(utf8);
    EXPECT_EQ(win::Utf8ToUtf16(utf8), utf16);
    EXPECT_EQ(win::Utf16ToUtf8(utf16), utf8);
  }
  // The explicit length keeps the NUL and the "b" after it, which a plain C string would cut off.
  const std::string withNul("a\0b", 3);
  EXPECT_EQ(win::Utf16ToUtf8(win::Utf8ToUtf16(withNul)), withNul);
}

TEST(Text, BrokenUtf16BecomesReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::u16string, std::string> cases[] = {
      {std::u16string{char16_t(0xD83D)}, fffd},                           // lone high at end
      {std::u16string{char16_t(0xD83D), u'x'}, fffd + "x"},               // high then no low
      {std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, fffd + fffd},  // reversed pair
  };
  for (const auto& [utf16, utf8] : cases) EXPECT_EQ(win::Utf16ToUtf8(utf16), utf8);
}

TEST(Text, BrokenUtf8BecomesReplacementCharacters) {
  // Each bad byte gives its own U+FFFD, so the two bytes of a truncated sequence give two. The
  // literal after \xFF is split because the "a" would otherwise be read as another hex digit.
  const std::pair<std::string, std::u16string> cases[] = {
      {"\xC0\xAF", u"\ufffd\ufffd"},                      // overlong slash
      {"\xE2\x82", u"\ufffd\ufffd"},                      // truncated at the end
      {"\xE2\x82x", u"\ufffd\ufffdx"},                    // truncated before ASCII
      {"\xED\xA0\x80", u"\ufffd\ufffd\ufffd"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {"\xFF"
       "a\x80",
       u"\ufffda\ufffd"},  // never-valid and stray continuation
  };
  for (const auto& [utf8, utf16] : cases) EXPECT_EQ(win::Utf8ToUtf16(utf8), utf16);
}

TEST(Text, AnsiIsLatin1WithQuestionMarksForTheRest) {
  const std::u16string wide = u"A\u00e9\u00ff\u20ac\U0001F600z";
  EXPECT_EQ(win::Utf16ToAnsi(wide), "A\xE9\xFF??z");  // the pair becomes a single '?'
  EXPECT_EQ(win::Utf16ToAnsi(std::u16string{char16_t(0xDC00)}), "?");
  EXPECT_EQ(win::Utf8ToAnsi(win::Utf16ToUtf8(wide)), "A\xE9\xFF??z");

  // Byte 0x80 maps to U+0080, as in Latin-1, and not to the euro sign as in Windows-1252.
  const std::string ansi = "A\xE9\xFF\x80";
  EXPECT_EQ(win::AnsiToUtf16(ansi), u"A\u00e9\u00ff\u0080");
  EXPECT_EQ(win::AnsiToUtf8(ansi), "A\xC3\xA9\xC3\xBF\xC2\x80");
  EXPECT_EQ(win::Utf16ToAnsi(win::AnsiToUtf16(ansi)), ansi);
}

TEST(Text, WcsLenCountsToTheTerminator) {
  // Code units are counted, not characters: the surrogate pair is 2 and "ab" another 2.
  EXPECT_EQ(win::WcsLen(u"\U0001F600ab"), 4u);
  EXPECT_EQ(win::WcsLen(u""), 0u);
  EXPECT_EQ(win::WcsLen(nullptr), 0u);
}

}  // namespace
