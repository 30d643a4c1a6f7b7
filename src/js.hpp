// Texts written the way JavaScript writes them, where the program must agree with Logseq (a
// JavaScript application) on how a value reads as text: numbers compared with property values,
// and trimming as String.prototype.trimEnd does it.
#pragma once

#include <string>
#include <string_view>

#include "text.hpp"

namespace quillmap::js {

/// The number as ECMAScript's Number::toString writes it in radix 10: the shortest digits that
/// read back to the same number, plain notation from 1e-7 (exclusive) up to 1e21 (exclusive),
/// exponent form ("1e+21", "1.5e-7") beyond; both zeros give "0"; NaN and the infinities give
/// "NaN", "Infinity" and "-Infinity".
std::string number_to_string(double x);

/// The text without its trailing White_Space (a view into it); leading characters are kept.
using text::trim_end;

}  // namespace quillmap::js
