#pragma once
// A prepared report: pages of positioned text boxes and lines, ready to be
// drawn on screen, paper or PDF.
#include <string>
#include <vector>

namespace sirta {

class PreparedReport {
 public:
  std::string title;  // Windows-1251
};

}  // namespace sirta
