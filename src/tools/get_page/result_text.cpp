/*
 * Picks the writer for the form: JSON always gives a text, while TOON passes on the encoder's
 * error.
 */
#include "tools/get_page/result_text.hpp"

#include "toon.hpp"

namespace quillmap::tools::get_page {

Result<std::string, errors::ToolError> result_text(const json::value& value, ResultForm form) {
  switch (form) {
    case ResultForm::Json:
      return json::write(value);
    case ResultForm::Toon:
      return toon::encode(value);
  }
  return json::write(value);
}

}  // namespace quillmap::tools::get_page
