/*
 * Formats a printf-style line into the caller's buffer for the common directives, and answers -1
 * for the rest so that the caller can turn to vsnprintf. KSPFormatTraceLine copies plain text and
 * hands each directive to ReadDirective, then takes its argument, numbers going through PutNumber
 * and Digits. Everything is written through one Output, and the first piece that does not fit ends
 * the work.
 */
#include "link/trace_format.h"

#include <cstdint>
#include <cstring>

namespace {

struct Directive {
  bool zero = false;
  int width = 0;
  int length = 0;  // -2 hh, -1 h, 0 none, 1 l, 2 ll, 3 z
  char conversion = 0;
};

// Reads one directive after its '%'; false for anything this formatter leaves to vsnprintf.
bool ReadDirective(const char*& at, Directive& d) {
  // Leading zeros are used up here as the flag, so "%08x" gives zero set and width 8.
  for (;; ++at) {
    if (*at == '0') {
      d.zero = true;
    } else if (*at == '-' || *at == '+' || *at == ' ' || *at == '#') {
      return false;
    } else {
      break;
    }
  }
  while (*at >= '0' && *at <= '9') {
    d.width = d.width * 10 + (*at++ - '0');
    // Checked after each digit, so the width cannot overflow however many digits the format holds.
    if (d.width > 64) return false;
  }
  if (*at == '*' || *at == '.') return false;
  if (at[0] == 'h') {
    d.length = at[1] == 'h' ? -2 : -1;
    at += at[1] == 'h' ? 2 : 1;
  } else if (at[0] == 'l') {
    d.length = at[1] == 'l' ? 2 : 1;
    at += at[1] == 'l' ? 2 : 1;
  } else if (at[0] == 'z') {
    d.length = 3;
    ++at;
  }
  // When the format ends here, conversion becomes 0 and at passes the closing zero; the default
  // case then answers false, and the caller must not read on from at.
  d.conversion = *at++;
  switch (d.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X': return true;
    case 's':
    case 'c':
    // With a length, as in "%ls", the argument would be wide text, which is not handled here.
    case '%': return d.length == 0 && !d.zero;
    default: return false;
  }
}

// The digits of value in base 10 or 16, backwards from end; answers where they start.
char* Digits(std::uint64_t value, bool hex, bool upper, char* end) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // The body runs once even for 0, which therefore gives "0" and not an empty text.
  do {
    *--end = hex ? digits[value & 0xF] : static_cast<char>('0' + value % 10);
    value = hex ? value >> 4 : value / 10;
  } while (value != 0);
  return end;
}

class Output {
 public:
  // The last byte is held back for the closing zero, so size must be at least 1;
  // KSPFormatTraceLine checks that first.
  Output(char* out, std::size_t size) : m_at(out), m_end(out + size - 1) {}
  bool Put(const char* text, std::size_t count) {
    if (static_cast<std::size_t>(m_end - m_at) < count) return false;
    std::memcpy(m_at, text, count);
    m_at += count;
    return true;
  }
  bool Fill(char c, int count) {
    // A text as wide as its field or wider gives a count of zero or less, and needs no padding.
    if (count <= 0) return true;
    if (m_end - m_at < count) return false;
    std::memset(m_at, c, static_cast<std::size_t>(count));
    m_at += count;
    return true;
  }
  // The text right-aligned in the width, padded with blanks.
  bool Padded(const char* text, std::size_t count, int width) {
    return Fill(' ', width - static_cast<int>(count)) && Put(text, count);
  }
  char* At() const { return m_at; }

 private:
  char* m_at;
  char* const m_end;
};

// The list comes by reference, so each va_arg here also moves the caller's list on to the next
// directive's argument.
bool PutNumber(Output& out, const Directive& d, va_list& args) {
  std::uint64_t magnitude = 0;
  bool negative = false;
  if (d.conversion == 'd' || d.conversion == 'i') {
    long long value = 0;
    switch (d.length) {
      // A char or short arrives promoted to int; the cast cuts it back, so "%hhx" of 0x1FF prints
      // ff.
      case -2: value = static_cast<signed char>(va_arg(args, int)); break;
      case -1: value = static_cast<short>(va_arg(args, int)); break;
      case 0: value = va_arg(args, int); break;
      case 1: value = va_arg(args, long); break;
      case 2: value = va_arg(args, long long); break;
      default: value = static_cast<long long>(va_arg(args, std::size_t)); break;
    }
    negative = value < 0;
    // Negated as unsigned, because the lowest long long has no positive counterpart and negating
    // it signed would overflow.
    magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  } else {
    switch (d.length) {
      case -2: magnitude = static_cast<unsigned char>(va_arg(args, unsigned)); break;
      case -1: magnitude = static_cast<unsigned short>(va_arg(args, unsigned)); break;
      case 0: magnitude = va_arg(args, unsigned); break;
      case 1: magnitude = va_arg(args, unsigned long); break;
      case 2: magnitude = va_arg(args, unsigned long long); break;
      default: magnitude = va_arg(args, std::size_t); break;
    }
  }
  // The longest 64-bit value has 20 decimal digits, so 24 bytes are enough.
  char buffer[24];
  char* const end = buffer + sizeof buffer;
  const char* start =
      Digits(magnitude, d.conversion == 'x' || d.conversion == 'X', d.conversion == 'X', end);
  const std::size_t count = static_cast<std::size_t>(end - start);
  // The sign counts towards the width: "%05d" of -42 has two digits and a sign, so pad is 2 and
  // the result is "-0042".
  const int pad = d.width - static_cast<int>(count) - (negative ? 1 : 0);
  // Zeros stand between the sign and the digits, blanks before the sign.
  if (!d.zero && !out.Fill(' ', pad)) return false;
  if (negative && !out.Put("-", 1)) return false;
  if (d.zero && !out.Fill('0', pad)) return false;
  return out.Put(start, count);
}

}  // namespace

int KSPFormatTraceLine(char* out, std::size_t size, const char* format, va_list args) {
  if (out == nullptr || size == 0 || format == nullptr) return -1;
  // The arguments are read from a copy, so that vsnprintf still gets them all when this gives up
  // half-way.
  va_list taken;
  va_copy(taken, args);
  Output line(out, size);
  bool fits = true;
  for (const char* at = format; fits && *at != '\0';) {
    // The plain text up to the next directive (a trace text is mostly plain: found by the C
    // library's vector search, then copied).
    const char* mark = strchrnul(at, '%');
    fits = line.Put(at, static_cast<std::size_t>(mark - at));
    if (*mark == '\0' || !fits) break;
    at = mark + 1;
    Directive d;
    if (!ReadDirective(at, d)) {
      fits = false;
      break;
    }
    switch (d.conversion) {
      case '%': fits = line.Put("%", 1); break;
      case 'c': {
        const char c = static_cast<char>(va_arg(taken, int));
        fits = line.Padded(&c, 1, d.width);
        break;
      }
      case 's': {
        const char* text = va_arg(taken, const char*);
        if (text == nullptr) text = "(null)";
        fits = line.Padded(text, std::strlen(text), d.width);
        break;
      }
      default: fits = PutNumber(line, d, taken); break;
    }
  }
  va_end(taken);
  // On failure out may hold part of the line with no closing zero, so it must not be used as text.
  if (!fits) return -1;
  *line.At() = '\0';
  return static_cast<int>(line.At() - out);
}
