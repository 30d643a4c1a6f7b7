#include "output_format.hpp"

#include "tool.hpp"

namespace quillmap::output_format {

json::object output_format_schema() {
  return tool::words_schema(OUTPUT_FORMAT_WORDS);
}

json::object list_format_schema() {
  return tool::words_schema(LIST_FORMAT_WORDS);
}

}  // namespace quillmap::output_format
