#pragma once
#include <QLockFile>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <optional>

#include "composer/BodyText.h"
#include "settings/MessageFile.h"

// Owns one composer's recovery copy and writes it on a thread of its own, so
// that a large message never stalls typing. Only the latest request counts: a
// write asked for while another runs replaces any older one still waiting,
// and a removal cancels a waiting write.
//
// The copy is "recovery.<pid>-<n>.PMR" in its folder, guarded by a QLockFile
// beside it for as long as it exists, so that another composer can tell a
// copy whose owner is gone from one still in use.
// The texts to keep, taken cheaply on the window's thread: when Body is set it
// stands for Texts.Body, and the writer's thread joins it.
struct TMessageSnapshot {
  TMessageTexts Texts;
  std::optional<TBodyPieces> Body;
};

class TRecoveryWriter {
public:
  // Called on the writer's thread after each write, with whether it worked.
  using TReportFunc = std::function<void(bool written)>;

  TRecoveryWriter(std::string folder, TReportFunc report);
  // Finishes what was asked for, then stops.
  ~TRecoveryWriter();
  TRecoveryWriter(const TRecoveryWriter&) = delete;
  TRecoveryWriter& operator=(const TRecoveryWriter&) = delete;

  // Replaces the copy with these texts (written atomically, mode 0600).
  void Write(TMessageSnapshot snapshot);
  // Removes the copy and gives up its lock.
  void Remove();
  // Takes over a copy left by a composer that is gone, with its lock held;
  // later writes replace it. Only before this writer has a copy of its own.
  void Adopt(std::string path, std::unique_ptr<QLockFile> lock);
  // Waits until everything asked for so far is done.
  void Flush();
  // The copy's path; empty while there is none.
  std::string Path() const;

private:
  enum class TJob { None, Write, Remove };
  void Run();
  void DoWrite(TMessageSnapshot snapshot);
  void DoRemove();
  // Picks a free name and locks it; false when the folder cannot be written.
  bool Claim();

  const std::string FFolder;
  const TReportFunc FReport;
  mutable std::mutex FMutex;
  std::condition_variable FWake, FIdle;
  TJob FJob = TJob::None;
  TMessageSnapshot FSnapshot;
  bool FBusy = false, FStop = false;
  // Touched by the writer's thread only, and by Adopt while the thread is idle.
  std::string FPath;
  std::unique_ptr<QLockFile> FLock;
  std::thread FThread;
};

// A lock file as the recovery copies use it: stale only when its owner is gone,
// however old it is.
std::unique_ptr<QLockFile> CopyLock(const std::string& copyPath);
