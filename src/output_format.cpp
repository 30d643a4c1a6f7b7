/*
 * Each schema is built from the header's word array, so a word added there reaches the schema too.
 */
#include "output_format.hpp"

#include "tool.hpp"

namespace quillmap::output_format {

json::object output_format_schema() {
  return tool::words_schema(kOutputFormatWords);
}

json::object list_format_schema() {
  return tool::words_schema(kListFormatWords);
}

}  // namespace quillmap::output_format
