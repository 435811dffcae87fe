#include "core/numbers.h"

#include <charconv>
#include <cmath>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits from i on; the count of them.
int skipDigits(const std::string& text, std::size_t& i) {
  int count = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++count;
  return count;
}

// from_chars takes a '-' but no '+'.
const char* afterPlus(const std::string& text) { return text.data() + (!text.empty() && text[0] == '+' ? 1 : 0); }

}  // namespace

bool parseReal(const std::string& text, double* value) {
  // the form is checked by hand, as from_chars would also take "inf", "nan"
  // and forms without digits before the exponent
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = skipDigits(text, i);
  if (i < n && text[i] == '.') digits += skipDigits(text, ++i);
  if (digits == 0) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (skipDigits(text, i) == 0) return false;
  }
  if (i != n) return false;
  double v = 0;
  auto result = std::from_chars(afterPlus(text), text.data() + n, v);
  if (result.ec != std::errc() || result.ptr != text.data() + n || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool parseWhole(const std::string& text, int64_t lowest, int64_t highest, int64_t* value) {
  const char* first = afterPlus(text);
  const char* last = text.data() + text.size();
  if (first != text.data() && first != last && *first == '-') return false;  // one sign at most
  int64_t v = 0;
  auto result = std::from_chars(first, last, v);
  if (result.ec != std::errc() || result.ptr != last || v < lowest || v > highest) return false;
  *value = v;
  return true;
}
