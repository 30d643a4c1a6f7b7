// JSON values of every kind a listing can hold, with the texts whose written length is easy to
// get wrong when counted instead of written: escapes, control characters, multi-byte UTF-8,
// numbers with and without fractions, empty containers and nesting.
#pragma once

#include <string_view>

namespace quillmap::testing {

inline constexpr std::string_view kVariedJson[] = {
    R"({"id":1,"content":"plain words"})",
    R"({"id":2,"content":"quote \" backslash \\ slash / tab \t newline \n return \r"})",
    R"({"id":3,"content":"controls \u0001\u001f\b\f and DEL \u007f"})",
    R"({"id":4,"content":"é ß 東京 🙂"})",
    R"({"id":-5,"properties":{"rating":2.5,"tiny":1e-7,"huge":1e300,"negzero":-0.0}})",
    R"({"id":6,"refs":[{"id":7},{"id":8}],"tags":[],"meta":{},"none":null,"yes":true,"no":false})",
    R"({"id":9,"children":[{"id":10,"children":[{"id":11,"content":"deep"}]}]})",
    R"({"id":18446744073709551615,"big":-9223372036854775808})",
    R"({"":"an empty key","k\"ey":"a key with a quote"})",
    R"("a bare string")",
    R"([1,"two",[3],{"four":4}])",
};

}  // namespace quillmap::testing
