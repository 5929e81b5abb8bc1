#pragma once
// Pieces of one fuzzer input, cut at NUL bytes: the targets that take several
// texts read them in turn from one input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

class TFuzzInput {
public:
  TFuzzInput(const std::uint8_t* data, std::size_t size) : FRest(reinterpret_cast<const char*>(data), size) {}
  // The next piece; empty once the input is used up.
  std::string Next() {
    const auto cut = FRest.find('\0');
    std::string piece(FRest.substr(0, cut));
    FRest = cut == std::string_view::npos ? std::string_view() : FRest.substr(cut + 1);
    return piece;
  }

private:
  std::string_view FRest;
};

// A broken promise of a target: reported and ended like a sanitizer finding.
#define FUZZ_CHECK(cond)                                                       \
  do {                                                                         \
    if (!(cond)) {                                                             \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                            \
    }                                                                          \
  } while (0)
