// Texts inside structures: the provider's UTF-16 narrowed in place for ANSI applications, and the
// applications' structures rebuilt with UTF-16 texts for the provider.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/struct_text.h"

namespace {

// The string must hold at least sizeof(T) bytes. The reference points into the string's storage,
// so it holds only until the string is resized or replaced.
template <class T>
T& As(std::string& s) {
  return *reinterpret_cast<T*>(s.data());
}

// Copies the text with its terminating zero. The string is not grown, so the caller must have left
// room at that offset.
void PutWide(std::string& s, std::size_t at, const std::u16string& text) {
  std::memcpy(s.data() + at, text.c_str(), (text.size() + 1) * 2);
}

TEST(TapiStructText, ProviderTextsBecomeNarrowInPlace) {
  std::string buf(sizeof(LINECALLINFO) + 64, '\0');
  auto& info = As<LINECALLINFO>(buf);
  const std::u16string caller =
      u"Zo\u00EB \U0001F600 1";  // a character outside Latin-1 becomes '?'
  info.dwCallerIDOffset = sizeof(LINECALLINFO);
  // Nine units with the terminator, since the emoji takes two, so 18 bytes. They end well before
  // the display data at +40.
  info.dwCallerIDSize = static_cast<DWORD>((caller.size() + 1) * 2);
  PutWide(buf, info.dwCallerIDOffset, caller);
  info.dwDisplayOffset = sizeof(LINECALLINFO) + 40;
  info.dwDisplaySize = 4;
  std::memcpy(buf.data() + info.dwDisplayOffset, "\x01\x02\x03\x04", 4);
  tapi::WideTextsToAnsi(tapi::TextStruct::CallInfo, buf);
  // The view is taken again, because the call may have changed the string's storage.
  auto& out = As<LINECALLINFO>(buf);
  EXPECT_STREQ(buf.data() + out.dwCallerIDOffset, "Zo\xEB ? 1");
  // Seven characters and a zero: the surrogate pair gives a single '?', not two.
  EXPECT_EQ(out.dwCallerIDSize, 8u);
  EXPECT_EQ(std::string(buf.data() + out.dwDisplayOffset, 4), "\x01\x02\x03\x04")
      << "display data is not a text";
}

TEST(TapiStructText, TextOutsideTheStructureIsLeftAlone) {
  std::string buf(sizeof(LINEDEVCAPS), '\0');
  auto& caps = As<LINEDEVCAPS>(buf);
  // Only two bytes remain from this offset, so a 40-byte text would run 38 bytes past the end.
  caps.dwProviderInfoOffset = sizeof(LINEDEVCAPS) - 2;
  caps.dwProviderInfoSize = 40;
  tapi::WideTextsToAnsi(tapi::TextStruct::DevCaps, buf);
  EXPECT_EQ(As<LINEDEVCAPS>(buf).dwProviderInfoSize, 40u);
}

TEST(TapiStructText, CallParamsTextsAreWidenedAndDataKept) {
  std::string in(sizeof(LINECALLPARAMS) + 16, '\0');
  auto& p = As<LINECALLPARAMS>(in);
  p.dwTotalSize = static_cast<DWORD>(in.size());
  p.dwBearerMode = LINEBEARERMODE_VOICE;
  p.dwTargetAddressOffset = sizeof(LINECALLPARAMS);
  // Counts the zero after "2099"; widening doubles it to the 10 bytes expected below.
  p.dwTargetAddressSize = 5;
  std::memcpy(in.data() + p.dwTargetAddressOffset, "2099", 5);
  p.dwDevSpecificOffset = sizeof(LINECALLPARAMS) + 8;
  p.dwDevSpecificSize = 3;
  // The 0xFF and the embedded zero would show up a conversion or a copy that stops at a
  // terminator.
  std::memcpy(in.data() + p.dwDevSpecificOffset, "\xFF\x00\x7F", 3);
  auto out = tapi::CallParamsToWide(in);
  ASSERT_TRUE(out);
  auto& w = As<LINECALLPARAMS>(*out);
  EXPECT_EQ(w.dwTotalSize, out->size());
  EXPECT_EQ(w.dwBearerMode, LINEBEARERMODE_VOICE);
  ASSERT_EQ(w.dwTargetAddressSize, 10u);
  EXPECT_EQ(
      std::u16string(reinterpret_cast<const char16_t*>(out->data() + w.dwTargetAddressOffset)),
      u"2099");
  EXPECT_EQ(out->substr(w.dwDevSpecificOffset, w.dwDevSpecificSize),
            std::string("\xFF\x00\x7F", 3));

  // The same block was accepted above, so this offset alone causes the refusal.
  p.dwTargetAddressOffset = 5000;
  EXPECT_FALSE(tapi::CallParamsToWide(in)) << "an offset past the end is refused";
}

TEST(TapiStructText, ForwardListWithMoreEntriesThanBytesIsRefused) {
  std::string in(sizeof(LINEFORWARDLIST), '\0');
  auto& list = As<LINEFORWARDLIST>(in);
  list.dwTotalSize = static_cast<DWORD>(in.size());
  // The block is no larger than the structure itself, so 1000 entries cannot fit.
  list.dwNumEntries = 1000;
  EXPECT_FALSE(tapi::ForwardListToWide(in));
}

}  // namespace
