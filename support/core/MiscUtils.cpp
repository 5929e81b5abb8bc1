#include "support/core/MiscUtils.h"

void SplitAtChar(std::string& text, char separator, std::string& head) {
  const auto p = text.find(separator);
  if (p == std::string::npos) {
    head = std::move(text);
    text.clear();
    return;
  }
  head.assign(text, 0, p);
  text.erase(0, p + 1);
}

bool IsNonBlank(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) > 32) return true;
  return false;
}
