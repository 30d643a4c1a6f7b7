#include "tools/mod.hpp"

#include "tools/check_links/mod.hpp"
#include "tools/explore_context/mod.hpp"
#include "tools/explore_network/mod.hpp"
#include "tools/explore_timeline/mod.hpp"
#include "tools/find_blocks/mod.hpp"
#include "tools/find_pages/mod.hpp"
#include "tools/get_block/mod.hpp"
#include "tools/get_current/mod.hpp"
#include "tools/get_graph/mod.hpp"
#include "tools/get_page/mod.hpp"

namespace quillmap::tools {

std::vector<tool::Tool> list() {
  return {check_links::definition(),     explore_context::definition(),
          explore_network::definition(), explore_timeline::definition(),
          find_blocks::definition(),     find_pages::definition(),
          get_block::definition(),       get_current::definition(),
          get_graph::definition(),       get_page::definition()};
}

}  // namespace quillmap::tools
