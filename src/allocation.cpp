#include "allocation.hpp"

#include <malloc.h>

namespace quillmap::allocation {

void tune() {
  mallopt(M_MXFAST, 0);
}

}  // namespace quillmap::allocation
