// Form encoding of a message text against libcurl's and Qt's percent encoders,
// and a plain copy of the encoded size as the floor.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "composer/PostRequest.h"

namespace {

// Mixed message text: letters and blanks mostly, digits, punctuation, CR LF
// line breaks and some 8-bit characters, repeated to the asked size.
std::string MixedText(std::size_t size) {
  static const std::string sample =
      "Hello all,\r\n\r\nThe meeting on 2024-05-17 at 10:30 moved to room B.12 (see "
      "http://example.org/agenda?id=42&lang=en). Caf\xe9 cr\xe8me costs 3,50 \x80.\r\n"
      "-- \r\nAnn <ann@example.org>\r\n";
  std::string text;
  text.reserve(size);
  while (text.size() < size) text.append(sample, 0, std::min(sample.size(), size - text.size()));
  return text;
}

struct TCurlEasy {
  CURL* Handle = curl_easy_init();
  ~TCurlEasy() { curl_easy_cleanup(Handle); }
};

void BM_FormEncode(benchmark::State& state) {
  const std::string text = MixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string out = FormEncode(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_CurlEscape(benchmark::State& state) {
  const std::string text = MixedText(static_cast<std::size_t>(state.range(0)));
  TCurlEasy curl;
  for (auto _ : state) {
    std::unique_ptr<char, decltype(&curl_free)> out(
        curl_easy_escape(curl.Handle, text.data(), static_cast<int>(text.size())), &curl_free);
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_QUrlPercentEncoding(benchmark::State& state) {
  const std::string text = MixedText(static_cast<std::size_t>(state.range(0)));
  // The text as a widget holds it; only the encoding itself is timed.
  const QString qtext = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
  for (auto _ : state) {
    QByteArray out = QUrl::toPercentEncoding(qtext);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_Memcpy(benchmark::State& state) {
  const std::string encoded = FormEncode(MixedText(static_cast<std::size_t>(state.range(0))));
  std::vector<char> out(encoded.size());
  for (auto _ : state) {
    std::memcpy(out.data(), encoded.data(), encoded.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_FormEncode)->Arg(65536)->Arg(8388608);
BENCHMARK(BM_CurlEscape)->Arg(65536)->Arg(8388608);
BENCHMARK(BM_QUrlPercentEncoding)->Arg(65536)->Arg(8388608);
BENCHMARK(BM_Memcpy)->Arg(65536)->Arg(8388608);

BENCHMARK_MAIN();
