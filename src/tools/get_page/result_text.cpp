#include "tools/get_page/result_text.hpp"

namespace quillmap::tools::get_page {

Result<std::string, errors::ToolError> result_text(const json::value& value, ResultForm form) {
  switch (form) {
    case ResultForm::Json:
      return json::write(value);
    case ResultForm::Toon:
      break;
  }
  return err(errors::ToolError::Message{"Failed to encode the result as TOON"});
}

}  // namespace quillmap::tools::get_page
