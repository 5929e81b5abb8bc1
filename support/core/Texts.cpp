#include "support/core/Texts.h"

#include <atomic>

namespace {
// Set once before any worker runs; read from the worker for its status texts.
std::atomic<TTextLookup> gLookup{nullptr};
}  // namespace

void SetTextLookup(TTextLookup lookup) { gLookup.store(lookup); }

std::string TrText(const char* context, const char* source) {
  const TTextLookup lookup = gLookup.load();
  return lookup ? lookup(context, source) : std::string(source);
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (n < args.size()) {
        out += *(args.begin() + n);
        ++i;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}
