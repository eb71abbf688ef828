// The bounded formatter. A number is built backwards in a 40-character scratch, then placed in
// its field; nothing is ever written past the size given.
#include "framework/system/format.h"

#include <cstdint>

namespace {

constexpr int kScratchSize = 40;
// Precisions are bounded so that the widest number still fits the scratch: a sign, a point
// and, for d, p + 1 digits; for f, five integer digits and p fraction digits.
constexpr int kMaxDecimalPrecision = kScratchSize - 3;
constexpr int kMaxFixedPrecision = kScratchSize - 7;
constexpr int kMaxField = 1 << 20;  // widths beyond any buffer are cut to the room anyway

const char kDigits[] = "0123456789ABCDEF";

// A number under construction: its characters fill scratch from the end towards the front.
struct sNumber {
  char scratch[kScratchSize];
  int start = kScratchSize;
  char sign = 0;

  void Put(char c) { scratch[--start] = c; }
  int Length() const { return kScratchSize - start; }
  void PutDigits(uint64_t value, unsigned base) {
    do {
      Put(kDigits[value % base]);
      value /= base;
    } while (value);
  }
};

int ReadNumber(const char*& format) {
  int value = 0;
  while (*format >= '0' && *format <= '9') {
    if (value < kMaxField) value = value * 10 + (*format - '0');
    format++;
  }
  return value;
}

void BuildDecimal(sNumber& number, int32_t value, int precision, bool plus) {
  if (precision > kMaxDecimalPrecision) precision = kMaxDecimalPrecision;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int digits = 0;
  do {
    if (precision > 0 && digits == precision) number.Put('.');
    number.Put(kDigits[magnitude % 10]);
    magnitude /= 10;
    digits++;
  } while (magnitude || (precision > 0 && digits <= precision));
  if (value < 0)
    number.sign = '-';
  else if (plus)
    number.sign = '+';
}

void BuildFixed(sNumber& number, uint32_t value, int precision, bool plus) {
  if (precision <= 0) precision = 5;
  if (precision > kMaxFixedPrecision) precision = kMaxFixedPrecision;
  // The fraction digits come first to last, so they are made first and then placed backwards.
  char fraction[kMaxFixedPrecision];
  uint32_t rest = value & 0xFFFF;
  for (int i = 0; i < precision; i++) {
    rest *= 10;
    fraction[i] = kDigits[rest >> 16];
    rest &= 0xFFFF;
  }
  for (int i = precision - 1; i >= 0; i--) number.Put(fraction[i]);
  number.Put('.');
  number.PutDigits(value >> 16, 10);
  if (plus) number.sign = '+';
}

}  // namespace

char* FormatString(char* output, int size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char* end = FormatStringV(output, size, format, arguments);
  va_end(arguments);
  return end;
}

char* FormatStringV(char* output, int size, const char* format, va_list arguments) {
  if (size <= 0) return output;
  char* out = output;
  int room = size - 1;

  while (*format && room > 0) {
    char c = *format++;
    if (c != '%') {
      *out++ = c;
      room--;
      continue;
    }
    bool plus = false;
    char fill = ' ';
    if (*format == '+') {
      plus = true;
      format++;
    }
    if (*format == '0') {
      fill = '0';
      format++;
    }
    int width = ReadNumber(format);
    int precision = 0;
    if (*format == '.') {
      format++;
      precision = ReadNumber(format);
    }
    sNumber number;
    switch (*format) {
      case '%':
        format++;
        *out++ = '%';
        room--;
        continue;
      case 'c':
        format++;
        *out++ = static_cast<char>(va_arg(arguments, int));
        room--;
        continue;
      case 's': {
        format++;
        const char* text = va_arg(arguments, const char*);
        if (!text) {
          if (room > 6) {
            for (const char* t = "(NULL)"; *t; t++) *out++ = *t;
            room -= 6;
          }
          continue;
        }
        int length = 0;
        while (text[length]) length++;
        if (width == 0) width = length;
        if (width > room) width = room;
        for (int i = 0; i < width; i++) *out++ = i < length ? text[i] : fill;
        room -= width;
        continue;
      }
      case 'b': number.PutDigits(static_cast<uint32_t>(va_arg(arguments, int)), 2); break;
      case 'x': number.PutDigits(static_cast<uint32_t>(va_arg(arguments, int)), 16); break;
      case 'p': number.PutDigits(reinterpret_cast<uintptr_t>(va_arg(arguments, void*)), 16); break;
      case 'd': BuildDecimal(number, va_arg(arguments, int), precision, plus); break;
      case 'f':
        BuildFixed(number, static_cast<uint32_t>(va_arg(arguments, int)), precision, plus);
        break;
      default:
        // Not a conversion: the character is an ordinary one (the end of the format included).
        continue;
    }
    format++;
    // Place the number: the sign first, then fill, then the characters, all within the room.
    int length = number.Length() + (number.sign ? 1 : 0);
    if (width == 0) width = length;
    if (width > room) width = room;
    if (number.sign) {
      *out++ = number.sign;
      width--;
      room--;
    }
    int digits = number.Length();
    if (digits > width) {
      for (int i = 0; i < width; i++) *out++ = '%';
    } else {
      for (int i = digits; i < width; i++) *out++ = fill;
      for (int i = number.start; i < kScratchSize; i++) *out++ = number.scratch[i];
    }
    if (width > 0) room -= width;
  }
  *out = 0;
  return out;
}
