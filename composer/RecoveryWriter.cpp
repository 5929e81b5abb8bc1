/*
 * Runs one background thread that writes, replaces or removes a single recovery copy. Callers
 * leave a job and a snapshot in one slot under FMutex and wake the thread; Run empties the slot,
 * works with the mutex released, then signals FIdle. The first write claims a name and its lock
 * file, later ones reuse them, and a removal gives both up. FPath and FLock change under the mutex
 * because Path() reads from other threads.
 */
#include "composer/RecoveryWriter.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "support/core/AtomicFile.h"
#include "support/core/XdgFolders.h"

namespace {

// Two composers in one process (tests, a second window) still get names of their own.
std::atomic<int> NameCounter{0};

}  // namespace

std::unique_ptr<QLockFile> CopyLock(const std::string& copyPath) {
  auto lock = std::make_unique<QLockFile>(QString::fromStdString(copyPath + ".lock"));
  // The owner's pid decides; a composer left open for hours still owns its copy.
  lock->setStaleLockTime(0);
  return lock;
}

// FThread is declared last, so the mutex, conditions and job slot exist before Run starts using
// them.
TRecoveryWriter::TRecoveryWriter(std::string folder, TReportFunc report)
    : FFolder(std::move(folder)), FReport(std::move(report)), FThread([this] { Run(); }) {}

TRecoveryWriter::~TRecoveryWriter() {
  {
    // The mutex must be free again before join(), or Run could never wake to see FStop.
    const std::lock_guard<std::mutex> guard(FMutex);
    FStop = true;
  }
  FWake.notify_one();
  FThread.join();
}

void TRecoveryWriter::Write(TMessageSnapshot snapshot) {
  {
    const std::lock_guard<std::mutex> guard(FMutex);
    FJob = TJob::Write;
    FSnapshot = std::move(snapshot);
  }
  FWake.notify_one();
}

void TRecoveryWriter::Remove() {
  {
    const std::lock_guard<std::mutex> guard(FMutex);
    FJob = TJob::Remove;
    FSnapshot = {};
  }
  FWake.notify_one();
}

void TRecoveryWriter::Adopt(std::string path, std::unique_ptr<QLockFile> lock) {
  // Leaves the thread idle, so FPath and FLock can be changed here. If a copy is already owned,
  // the lock passed in is released on return.
  Flush();
  const std::lock_guard<std::mutex> guard(FMutex);
  if (!FPath.empty()) return;
  FPath = std::move(path);
  FLock = std::move(lock);
}

void TRecoveryWriter::Flush() {
  std::unique_lock<std::mutex> guard(FMutex);
  // FBusy covers a job already taken from the slot but not yet finished. The report function must
  // not call this: it runs while FBusy is true, so the wait would never end.
  FIdle.wait(guard, [this] { return FJob == TJob::None && !FBusy; });
}

std::string TRecoveryWriter::Path() const {
  const std::lock_guard<std::mutex> guard(FMutex);
  return FPath;
}

void TRecoveryWriter::Run() {
  std::unique_lock<std::mutex> guard(FMutex);
  for (;;) {
    FWake.wait(guard, [this] { return FStop || FJob != TJob::None; });
    // The job is tested, not FStop, so one still waiting at destruction is done before the thread
    // ends.
    if (FJob == TJob::None) return;  // stopping, nothing left to do
    const TJob job = std::exchange(FJob, TJob::None);
    TMessageSnapshot snapshot = std::move(FSnapshot);
    // A moved-from optional still counts as set, so Body has to be cleared explicitly.
    FSnapshot = {};
    FBusy = true;
    // Disk work runs unlocked, so Write and Remove never wait for it.
    guard.unlock();
    if (job == TJob::Write) DoWrite(std::move(snapshot));
    else DoRemove();
    guard.lock();
    FBusy = false;
    if (FJob == TJob::None) FIdle.notify_all();
  }
}

void TRecoveryWriter::DoWrite(TMessageSnapshot snapshot) {
  if (snapshot.Body) snapshot.Texts.Body = JoinBodyPieces(*snapshot.Body);
  // Claims a name only while there is none; after a failed claim the next write tries again.
  FReport((!FPath.empty() || Claim()) &&
          WriteFileAtomically(FPath, EncodeMessageFile(snapshot.Texts, true), 0600));
}

void TRecoveryWriter::DoRemove() {
  // The file goes before its lock, so whoever gets the lock next finds no copy to offer.
  if (FPath.empty()) return;
  ::unlink(FPath.c_str());
  const std::lock_guard<std::mutex> guard(FMutex);
  FLock.reset();  // unlocking removes the lock file
  FPath.clear();
}

bool TRecoveryWriter::Claim() {
  MakeFolders(FFolder);
  const std::string stem = FFolder + "/recovery." + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For process 4242 the first name is "recovery.4242-1.PMR"; each attempt takes a new number.
    const std::string path = stem + std::to_string(++NameCounter) + ".PMR";
    std::unique_ptr<QLockFile> lock = CopyLock(path);
    if (!lock->tryLock(0)) {
      // LockFailedError means another holder, so the next number is tried. Other errors, such as a
      // folder that cannot be written, would hit every name.
      if (lock->error() != QLockFile::LockFailedError) return false;
      continue;
    }
    // A copy of the same name left from before a reboot is another's to offer.
    std::error_code ec;
    if (std::filesystem::exists(path, ec) || ec) continue;
    const std::lock_guard<std::mutex> guard(FMutex);
    FPath = path;
    FLock = std::move(lock);
    return true;
  }
  return false;
}
