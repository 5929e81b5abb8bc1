#include "support/core/ProgramError.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<TProgramErrorSink> gSink{nullptr};
}

void ReportProgramError(std::string_view what) noexcept {
  std::fprintf(stderr, "Program error: %.*s\n", static_cast<int>(what.size()), what.data());
  if (const TProgramErrorSink sink = gSink.load()) sink(what);
}

TProgramErrorSink SetProgramErrorSink(TProgramErrorSink sink) noexcept { return gSink.exchange(sink); }
