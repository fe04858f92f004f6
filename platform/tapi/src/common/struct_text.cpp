/*
 * Converts texts that variable-size structures refer to by a size and an offset field. Going to
 * ANSI, each text is rewritten where it lies and only its size field changes. Going to UTF-16 the
 * texts need more room, so Rebuild lays out a new structure: the fixed part first, then the data
 * of each listed field with fresh sizes and offsets. Positions come from offsetof, and values are
 * read and written as bytes through Get and Put.
 */
#include "common/struct_text.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "win/text.h"

namespace tapi {

namespace {

// A field past the end reads as 0, so a structure that stops before a size field counts as having
// no such text. The copy through memcpy also allows positions that are not aligned.
DWORD Get(const std::string& data, std::size_t pos) {
  DWORD v = 0;
  if (pos + 4 <= data.size()) std::memcpy(&v, data.data() + pos, 4);
  return v;
}

void Put(std::string& data, std::size_t pos, DWORD v) {
  if (pos + 4 <= data.size()) std::memcpy(data.data() + pos, &v, 4);
}

// A size field and the offset field that follows it, as positions in the structure.
struct Field {
  std::size_t sizePos;
  std::size_t offsetPos;
  // Looked at by Rebuild only; ConvertOne treats whatever it is given as UTF-16.
  bool text;
};

// The name is pasted into both members: LineName stands for dwLineNameSize and dwLineNameOffset.
#define TEXT_FIELD(S, name) \
  Field { offsetof(S, dw##name##Size), offsetof(S, dw##name##Offset), true }
#define DATA_FIELD(S, name) \
  Field { offsetof(S, dw##name##Size), offsetof(S, dw##name##Offset), false }

// The text keeps its offset, and the bytes it no longer needs become zero: 10 bytes that convert
// to 5 leave a size of 5 and five zeros behind them. An odd last byte is dropped. A text under two
// bytes or reaching past the end is left as it was.
void ConvertOne(std::string& data, const Field& f, std::size_t base) {
  DWORD size = Get(data, f.sizePos);
  std::size_t offset = base + Get(data, f.offsetPos);
  if (size < 2 || offset < base || offset + size > data.size()) return;
  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data.data() + offset, wide.size() * 2);
  std::string ansi = win::Utf16ToAnsi(wide);
  std::memset(data.data() + offset, 0, size);
  std::memcpy(data.data() + offset, ansi.data(), ansi.size());
  Put(data, f.sizePos, static_cast<DWORD>(ansi.size()));
}

// Forward entries inside LINEADDRESSSTATUS: offsets count from the start of the structure.
void ConvertForwardEntries(std::string& data) {
  DWORD count = Get(data, offsetof(LINEADDRESSSTATUS, dwForwardNumEntries));
  std::size_t first = Get(data, offsetof(LINEADDRESSSTATUS, dwForwardOffset));
  for (DWORD i = 0; i < count; ++i) {
    std::size_t entry = first + i * sizeof(LINEFORWARD);
    // Entries must lie behind the fixed part and inside the data. The first that does not ends the
    // loop, so a count larger than the data is harmless to the reads here.
    if (entry < sizeof(LINEADDRESSSTATUS) || entry + sizeof(LINEFORWARD) > data.size()) return;
    ConvertOne(data,
               Field{entry + offsetof(LINEFORWARD, dwCallerAddressSize),
                     entry + offsetof(LINEFORWARD, dwCallerAddressOffset), true},
               0);
    ConvertOne(data,
               Field{entry + offsetof(LINEFORWARD, dwDestAddressSize),
                     entry + offsetof(LINEFORWARD, dwDestAddressOffset), true},
               0);
  }
}

std::vector<Field> TextFields(TextStruct kind) {
  switch (kind) {
    case TextStruct::DevCaps:
      return {TEXT_FIELD(LINEDEVCAPS, ProviderInfo), TEXT_FIELD(LINEDEVCAPS, SwitchInfo),
              TEXT_FIELD(LINEDEVCAPS, LineName), TEXT_FIELD(LINEDEVCAPS, DeviceClasses)};
    case TextStruct::AddressCaps:
      return {TEXT_FIELD(LINEADDRESSCAPS, Address), TEXT_FIELD(LINEADDRESSCAPS, CompletionMsgText),
              TEXT_FIELD(LINEADDRESSCAPS, DeviceClasses)};
    case TextStruct::CallInfo:
      return {TEXT_FIELD(LINECALLINFO, CallerID),      TEXT_FIELD(LINECALLINFO, CallerIDName),
              TEXT_FIELD(LINECALLINFO, CalledID),      TEXT_FIELD(LINECALLINFO, CalledIDName),
              TEXT_FIELD(LINECALLINFO, ConnectedID),   TEXT_FIELD(LINECALLINFO, ConnectedIDName),
              TEXT_FIELD(LINECALLINFO, RedirectionID), TEXT_FIELD(LINECALLINFO, RedirectionIDName),
              TEXT_FIELD(LINECALLINFO, RedirectingID), TEXT_FIELD(LINECALLINFO, RedirectingIDName),
              TEXT_FIELD(LINECALLINFO, AppName),       TEXT_FIELD(LINECALLINFO, DisplayableAddress),
              TEXT_FIELD(LINECALLINFO, CalledParty),   TEXT_FIELD(LINECALLINFO, Comment)};
    // These two have no fixed list of text fields; WideTextsToAnsi handles them before it gets
    // here.
    case TextStruct::AddressStatus:
    case TextStruct::VarString: return {};
  }
  return {};
}

// Copies the fixed part, then appends every field's data (texts widened) behind it.
std::optional<std::string> Rebuild(const std::string& in, std::size_t fixedSize,
                                   const std::vector<Field>& fields, std::size_t base) {
  if (in.size() < fixedSize) return std::nullopt;
  std::string out = in.substr(0, fixedSize);
  // Sizes and offsets are read from in and written to out, so placing one field cannot disturb the
  // reading of the next.
  for (const auto& f : fields) {
    DWORD size = Get(in, f.sizePos);
    std::size_t offset = base + Get(in, f.offsetPos);
    if (size == 0) {
      Put(out, f.offsetPos, 0);
      continue;
    }
    // The first comparison catches a sum that wrapped round, the second a range past the end.
    if (offset < base || offset + size > in.size()) return std::nullopt;
    std::string bytes = in.substr(offset, size);
    if (f.text) {
      std::u16string wide = win::AnsiToUtf16(bytes);
      bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    }
    while (out.size() % 4 != 0) out.push_back('\0');
    // The size is that of the converted bytes. Behind a fixed part of 100 bytes, a text of 5 ASCII
    // characters becomes 10 bytes at offset 100; the next field is padded to start at 112.
    Put(out, f.sizePos, static_cast<DWORD>(bytes.size()));
    Put(out, f.offsetPos, static_cast<DWORD>(out.size() - base));
    out += bytes;
  }
  return out;
}

}  // namespace

void WideTextsToAnsi(TextStruct kind, std::string& data) {
  if (kind == TextStruct::AddressStatus) {
    ConvertForwardEntries(data);
    return;
  }
  if (kind == TextStruct::VarString) {
    // The format doubles as a record of the conversion, so a second call changes nothing. The
    // other structures have no such mark and must be converted once only.
    if (Get(data, offsetof(VARSTRING, dwStringFormat)) != STRINGFORMAT_UNICODE) return;
    ConvertOne(data, DATA_FIELD(VARSTRING, String), 0);
    Put(data, offsetof(VARSTRING, dwStringFormat), STRINGFORMAT_ASCII);
    return;
  }
  for (const auto& f : TextFields(kind)) ConvertOne(data, f, 0);
}

std::optional<std::string> ForwardListToWide(const std::string& ansi) {
  DWORD count = Get(ansi, offsetof(LINEFORWARDLIST, dwNumEntries));
  std::size_t fixed =
      offsetof(LINEFORWARDLIST, ForwardList) + std::size_t{count} * sizeof(LINEFORWARD);
  // Checked before the loop, so the number of entries is bounded by the bytes present. A list of
  // zero entries passes and comes back as its header alone.
  if (ansi.size() < offsetof(LINEFORWARDLIST, ForwardList) || fixed > ansi.size())
    return std::nullopt;
  std::vector<Field> fields;
  for (DWORD i = 0; i < count; ++i) {
    std::size_t entry = offsetof(LINEFORWARDLIST, ForwardList) + i * sizeof(LINEFORWARD);
    fields.push_back({entry + offsetof(LINEFORWARD, dwCallerAddressSize),
                      entry + offsetof(LINEFORWARD, dwCallerAddressOffset), true});
    fields.push_back({entry + offsetof(LINEFORWARD, dwDestAddressSize),
                      entry + offsetof(LINEFORWARD, dwDestAddressOffset), true});
  }
  auto out = Rebuild(ansi, fixed, fields, 0);
  // The texts have grown, so the total the application gave no longer fits.
  if (out) Put(*out, offsetof(LINEFORWARDLIST, dwTotalSize), static_cast<DWORD>(out->size()));
  return out;
}

std::optional<std::string> CallParamsToWide(const std::string& ansi) {
  std::string in = ansi;
  // A shorter structure is filled up with zeros, which makes the fields it lacks read as size 0.
  if (in.size() < sizeof(LINECALLPARAMS)) in.resize(sizeof(LINECALLPARAMS), '\0');
  // Each size and offset pair has to be listed, raw data too: Rebuild carries over only listed
  // data, and a pair left out would keep an offset into the old layout.
  const std::vector<Field> fields = {
      TEXT_FIELD(LINECALLPARAMS, OrigAddress),       TEXT_FIELD(LINECALLPARAMS, DisplayableAddress),
      TEXT_FIELD(LINECALLPARAMS, CalledParty),       TEXT_FIELD(LINECALLPARAMS, Comment),
      DATA_FIELD(LINECALLPARAMS, UserUserInfo),      DATA_FIELD(LINECALLPARAMS, HighLevelComp),
      DATA_FIELD(LINECALLPARAMS, LowLevelComp),      DATA_FIELD(LINECALLPARAMS, DevSpecific),
      TEXT_FIELD(LINECALLPARAMS, TargetAddress),     DATA_FIELD(LINECALLPARAMS, SendingFlowspec),
      DATA_FIELD(LINECALLPARAMS, ReceivingFlowspec), TEXT_FIELD(LINECALLPARAMS, DeviceClass),
      DATA_FIELD(LINECALLPARAMS, DeviceConfig),      DATA_FIELD(LINECALLPARAMS, CallData),
      TEXT_FIELD(LINECALLPARAMS, CallingPartyID)};
  auto out = Rebuild(in, sizeof(LINECALLPARAMS), fields, 0);
  if (out) Put(*out, offsetof(LINECALLPARAMS, dwTotalSize), static_cast<DWORD>(out->size()));
  return out;
}

}  // namespace tapi
