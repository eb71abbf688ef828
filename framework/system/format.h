// The framework's own bounded printf-style formatter. Every further argument is one value: an
// int for b, c, d, f (16.16 fixed point) and x, a native pointer for p, a text for s.
//
//   %[+][0][width][.precision]conversion
//   %  a percent sign          b  binary            c  one character
//   d  signed decimal; a precision p shows it as fixed point with p decimals
//   f  16.16 fixed point, p fraction digits (5 when not given), truncated
//   x  hexadecimal, upper case  p  a pointer in hexadecimal   s  text, left-aligned, cut
//
// Numbers are right-aligned; one that does not fit its width shows as width '%' characters.
// Any other character after '%' drops the conversion and is copied as it is.
// The output never exceeds size characters, terminator included.
#pragma once

#include <cstdarg>

// Returns a pointer to the terminating zero written into output.
char* FormatString(char* output, int size, const char* format, ...);
char* FormatStringV(char* output, int size, const char* format, va_list arguments);
