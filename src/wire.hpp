// Reading Logseq's answers against the shapes the program expects: the shared answer readers,
// and ShapeError, an answer that cannot be read, naming the method, the path into the answer
// (such as answer[3][0].name) and the problem there.
#pragma once

#include <string>

namespace quillmap::wire {

/// An answer the program cannot read.
struct ShapeError {
  std::string method;
  std::string path;
  std::string problem;
};

}  // namespace quillmap::wire
