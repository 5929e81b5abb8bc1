#include "composer/DictionaryLoader.h"

#include <utility>

TDictionaryLoader::~TDictionaryLoader() {
  // A notice the thread posted meanwhile goes with this object.
  if (FThread.joinable()) FThread.join();
}

void TDictionaryLoader::Start(const TDictionary& dictionary) {
  if (Busy())
    FNext = dictionary;
  else
    Run(dictionary);
}

void TDictionaryLoader::Run(const TDictionary& dictionary) {
  const unsigned run = ++FRun;
  FThread = std::thread([this, run, dictionary] {
    FResult = LoadDictionary(dictionary);
    QMetaObject::invokeMethod(this, [this, run] { Collect(run); }, Qt::QueuedConnection);
  });
}

void TDictionaryLoader::Collect(unsigned run) {
  // Wait collected this run already.
  if (run != FRun || !FThread.joinable()) return;
  FThread.join();
  TDictionaryHandle result = std::move(FResult);
  if (FNext) {
    const TDictionary next = std::move(*FNext);
    FNext.reset();
    Run(next);
    return;
  }
  emit Loaded(std::move(result));
}

void TDictionaryLoader::Wait() {
  while (Busy()) Collect(FRun);
}
