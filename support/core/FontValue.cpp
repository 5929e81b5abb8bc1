#include "support/core/FontValue.h"

void TFont::SetName(const std::string& name) {
  if (name.empty()) return;
  Name = name.substr(0, 31);
}
