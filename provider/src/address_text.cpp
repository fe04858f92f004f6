/*
 * Turns a wide address string into its digits: null gives an empty string, overlong text gives no
 * value, and the narrowed text is cut to 127 bytes before filtering.
 */
#include "provider/address_text.h"

#include <string_view>

#include "provider/tapi_line_device.h"
#include "win/text.h"

namespace {

constexpr std::size_t kAnsiAddressBytes = 127;

}  // namespace

std::optional<std::string> KSPAddressDigits(LPCWSTR text) {
  if (text == nullptr) return std::string();
  const std::u16string_view wide(text, win::WcsLen(text));
  if (wide.size() > KSP_MAX_ADDRESS_CHARS) return std::nullopt;
  std::string ansi = win::Utf16ToAnsi(wide);
  if (ansi.size() > kAnsiAddressBytes) ansi.resize(kAnsiAddressBytes);
  return KSPTapiLineDevice::FilterDigits(ansi);
}
