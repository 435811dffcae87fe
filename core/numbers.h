// Numbers read from text: one rule set for each format, used by every
// reader (filum-batch's options, the settings file, the dialogs' number
// fields). Each reader trims what its own text may carry around the number
// (the dialogs both ends of a field, the settings file the blanks before
// a value) and checks its own range of reals; the text given here must be
// the number and nothing else.
#pragma once

#include <cstdint>
#include <string>

// A real: an optional sign, digits with an optional point and more digits
// (at least one digit in all), an optional exponent (E or e, an optional
// sign, digits). Whatever the locale, "inf", "nan", hexadecimal and a
// decimal comma are refused; so is a value beyond the range of a double.
bool parseReal(const std::string& text, double* value);

// A whole number: an optional sign and decimal digits, within lowest to
// highest.
bool parseWhole(const std::string& text, int64_t lowest, int64_t highest, int64_t* value);
