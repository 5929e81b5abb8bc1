// The message-file reader: any bytes decode or are refused, and a decoded
// message comes back the same from its own encoding.
#include <cstdint>
#include <string>

#include "fuzz/FuzzInput.h"
#include "settings/MessageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  TMessageTexts texts;
  bool headers = false;
  try {
    headers = DecodeMessageFile(content, texts);
  } catch (const std::exception&) {
    FUZZ_CHECK(texts == TMessageTexts());  // untouched on a failure
    return 0;
  }
  TMessageTexts again;
  const bool againHeaders = DecodeMessageFile(EncodeMessageFile(texts, headers), again);
  FUZZ_CHECK(againHeaders == headers);
  FUZZ_CHECK(again.Body == texts.Body);
  if (headers) FUZZ_CHECK(again == texts);
  return 0;
}
