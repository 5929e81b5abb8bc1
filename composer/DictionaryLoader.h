#pragma once
#include <QObject>

#include <optional>
#include <thread>

#include "composer/SpellCheck.h"

// Reads a dictionary on a thread of its own, so that the user-interface thread
// never waits for Hunspell, and hands it back on the owner's thread.
class TDictionaryLoader : public QObject {
  Q_OBJECT
public:
  explicit TDictionaryLoader(QObject* parent = nullptr) : QObject(parent) {}
  // Waits for a read under way: the thread must not outlive its owner.
  ~TDictionaryLoader() override;

  // Reads the dictionary. One asked for while another is read follows it, and
  // only the last one asked for is handed back.
  void Start(const TDictionary& dictionary);
  bool Busy() const { return FThread.joinable(); }
  // Waits for the reads under way and hands the last back before returning.
  void Wait();

signals:
  // Null when the dictionary could not be read.
  void Loaded(TDictionaryHandle dictionary);

private:
  void Run(const TDictionary& dictionary);
  // The thread of run `run` is done.
  void Collect(unsigned run);

  std::thread FThread;
  unsigned FRun = 0;
  // Written by the thread, read once it is joined.
  TDictionaryHandle FResult;
  std::optional<TDictionary> FNext;
};
