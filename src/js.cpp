#include "js.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quillmap::js {
namespace {

// The shortest round-trip digits of a positive finite number, without the point, and the
// decimal exponent of the first digit (x = d1.d2...dk * 10^exponent).
struct Digits {
  std::string digits;
  int exponent = 0;
};

Digits shortest_digits(double x) {
  // Scientific form is "d[.ddd]e±xx"; to_chars picks the shortest digits that round-trip and,
  // of several such, the nearest to x, which is what ECMAScript asks for.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e = text.find('e');
  Digits out;
  for (const char c : text.substr(0, e)) {
    if (c != '.') out.digits += c;
  }
  const std::string_view exponent = text.substr(e + 1);
  const std::size_t sign = exponent.front() == '+' ? 1 : 0;
  std::from_chars(exponent.data() + sign, exponent.data() + exponent.size(), out.exponent);
  return out;
}

}  // namespace

std::string number_to_string(double x) {
  if (std::isnan(x)) return "NaN";
  if (x == 0) return "0";
  if (x < 0) return "-" + number_to_string(-x);
  if (std::isinf(x)) return "Infinity";

  const auto [digits, exponent] = shortest_digits(x);
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // digits before the decimal point in plain notation
  if (k <= n && n <= 21) return digits + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21) {
    const auto point = static_cast<std::size_t>(n);
    return digits.substr(0, point) + "." + digits.substr(point);
  }
  if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;

  std::string out = digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  out += exponent > 0 ? "e+" : "e-";
  out += std::to_string(std::abs(exponent));
  return out;
}

}  // namespace quillmap::js
