/*
 * Checks how property names are brought to one normal form, how a property and a value argument
 * combine into a filter, and how that filter's key and text are matched against stored properties.
 * The three tests follow that path in order, and the last one parses its keys with the function
 * tested by the first. The outcome overloads turn a success or an error into plain text, so one
 * table can hold both.
 */
#include "property.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/table.hpp"

namespace quillmap::property {
namespace {

using entity::shape::PropertyValue;
using Properties = std::vector<std::pair<std::string, PropertyValue>>;

// The key's normal form, or the error's text.
std::string outcome(const Result<PropertyKey, errors::ToolError>& key) {
  return key.ok() ? key->normalized() : key.error().text();
}

// Tells three results apart: a refusal, a success that holds no filter because nothing was asked
// for, and a filter written as its normalized key and its value.
std::string outcome(const Result<std::optional<PropertyFilter>, errors::ToolError>& filter) {
  if (!filter.ok()) return filter.error().text();
  if (!filter.value()) return "no filter";
  return (*filter)->key.normalized() + " = " + (*filter)->value;
}

// The part of the message that refused keys share. Rows put the parameter name and the rejected
// text in front of it, so a change to this advice is made once.
const std::string kRefusedKey =
    "\n\nExpected: a property name made of letters, digits, \"-\" and \"_\", starting with a "
    "letter or digit\nExample: status";

TEST(PropertyKey, TakesAsciiNamesInTheirNormalForm) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // A dash goes before a capital that follows a small letter or a digit: createdAt becomes
  // created-at and page2Name becomes page2-name. A run of capitals stays together, so myXMLParser
  // gives my-xmlparser. Underscores turn into dashes, and Created-At gets no second dash.
  const Case cases[] = {
      {"plain", "status", "status"},
      {"dashed", "due-date", "due-date"},
      {"underscore", "created_at", "created-at"},
      {"camel case", "createdAt", "created-at"},
      {"capitalised words", "Created-At", "created-at"},
      {"digit before capital", "page2Name", "page2-name"},
      {"run of capitals", "myXMLParser", "my-xmlparser"},
      {"starts with a digit", "9lives", "9lives"},
      {"empty", "", "Invalid parameter 'prop': " + kRefusedKey},
      {"starts with a dash", "-x", "Invalid parameter 'prop': -x" + kRefusedKey},
      {"starts with an underscore", "_x", "Invalid parameter 'prop': _x" + kRefusedKey},
      {"non-ASCII letter", "stra\u00dfe", "Invalid parameter 'prop': stra\u00dfe" + kRefusedKey},
      {"blank inside", "a b", "Invalid parameter 'prop': a b" + kRefusedKey},
      {"dot inside", "a.b", "Invalid parameter 'prop': a.b" + kRefusedKey},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(outcome(PropertyKey::parse(c.text, "prop")), c.expected);
  });
}

// The two arguments stand or fall together: with neither there is no filter and no error, and with
// one the message names the missing other. A malformed property given alone is reported as
// malformed, not as lacking its value, so the name has to be parsed before the value is looked
// for.
TEST(PropertyFilter, NeedsBothArgumentsAndWritesTheValueAsText) {
  using args::Scalar;
  struct Case {
    const char* name;
    std::optional<std::string> property;
    std::optional<Scalar> value;
    std::string expected;
  };
  // The name is normalized but the value keeps its case, so Status and Active give status =
  // Active. Numbers take their short form: 5 has no fraction and 1e21 becomes 1e+21.
  const Case cases[] = {
      {"neither", std::nullopt, std::nullopt, "no filter"},
      {"text", "Status", Scalar{Scalar::Text{"Active"}}, "status = Active"},
      {"boolean", "Status", Scalar{Scalar::Flag{true}}, "status = true"},
      {"whole number", "priority", Scalar{Scalar::Number{5}}, "priority = 5"},
      {"fraction", "budget", Scalar{Scalar::Number{2.5}}, "budget = 2.5"},
      {"large number in exponent form", "n", Scalar{Scalar::Number{1e21}}, "n = 1e+21"},
      {"value alone", std::nullopt, Scalar{Scalar::Text{"x"}},
       "Invalid parameter 'property': missing\n\nExpected: the property to match value against "
       "(property and value go together)\nExample: property: \"status\""},
      {"property alone", "status", std::nullopt,
       "Invalid parameter 'value': missing\n\nExpected: the value to match (property and value "
       "go together)\nExample: value: \"active\""},
      {"bad property alone is reported as bad", "a b", std::nullopt,
       "Invalid parameter 'property': a b" + kRefusedKey},
      {"bad property with a value", "a.b", Scalar{Scalar::Text{"x"}},
       "Invalid parameter 'property': a.b" + kRefusedKey},
  };
  testing::for_each_case(cases, [](const Case& c) {
    EXPECT_EQ(outcome(property_filter(c.property, c.value)), c.expected);
  });
}

// Stored and wanted keys are compared in normal form, values as exact text. The number 3 therefore
// matches "3" but not "3.0", and a list matches when one of its items does. The search goes on
// after a key whose value differs: with status a and then Status b, asking for b succeeds.
TEST(HasProperty, MatchesKeysInAnySpellingAndValuesExactly) {
  const auto text = [](std::string s) { return PropertyValue{PropertyValue::Text{std::move(s)}}; };
  const auto number = [](double d) { return PropertyValue{PropertyValue::Number{d}}; };
  struct Case {
    const char* name;
    Properties properties;
    std::string key;
    std::string wanted;
    bool expected;
  };
  const Case cases[] = {
      {"camel case key", {{"createdAt", text("x")}}, "created-at", "x", true},
      {"underscore key", {{"created_at", text("x")}}, "created-at", "x", true},
      {"dashed key", {{"created-at", text("x")}}, "createdAt", "x", true},
      {"other key", {{"created", text("x")}}, "created-at", "x", false},
      {"value case matters", {{"status", text("Active")}}, "status", "active", false},
      {"list item", {{"tags", {PropertyValue::Texts{{"a", "b"}}}}}, "tags", "b", true},
      {"list without the item", {{"tags", {PropertyValue::Texts{{"a", "b"}}}}}, "tags", "c", false},
      {"whole number", {{"priority", number(3)}}, "priority", "3", true},
      {"number is not written with a fraction",
       {{"priority", number(3)}},
       "priority",
       "3.0",
       false},
      {"fraction", {{"budget", number(12500.5)}}, "budget", "12500.5", true},
      {"boolean", {{"public", {PropertyValue::Bool{false}}}}, "public", "false", true},
      {"other value never matches", {{"x", {PropertyValue::Other{}}}}, "x", "", false},
      {"no properties", {}, "status", "active", false},
      {"a later property matches",
       {{"status", text("a")}, {"Status", text("b")}},
       "status",
       "b",
       true},
  };
  testing::for_each_case(cases, [](const Case& c) {
    const auto key = PropertyKey::parse(c.key, "property");
    // Leaves the lambda when the key is refused, before the next line dereferences it.
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(has_property(c.properties, *key, c.wanted), c.expected);
  });
}

}  // namespace
}  // namespace quillmap::property
