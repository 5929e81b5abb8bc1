#pragma once
#include <thread>

// Reads the system's font configuration on a thread of its own while the
// application connects to the display. The first window needs it, and on the
// user-interface thread it is the longest single step before the window
// appears (parsing every configuration file, loading the font caches).
// Fontconfig is thread-safe; whoever asks first does the work, and Qt's own
// call then finds it done. Joined with its owner.
class TFontConfigWarmUp {
public:
  TFontConfigWarmUp();
  ~TFontConfigWarmUp();
  TFontConfigWarmUp(const TFontConfigWarmUp&) = delete;
  TFontConfigWarmUp& operator=(const TFontConfigWarmUp&) = delete;

private:
  std::thread FThread;
};
