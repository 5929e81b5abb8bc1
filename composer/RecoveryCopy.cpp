#include "composer/RecoveryCopy.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <vector>

#include "settings/DataFolder.h"
#include "support/DialogSeam.h"
#include "support/QtString.h"
#include "support/core/FileStrings.h"

namespace fs = std::filesystem;

namespace {

bool IsCopyName(const std::string& name) {
  return name.size() > 13 && name.starts_with("recovery.") && name.ends_with(".PMR") &&
         name != TRecoveryCopy::kPreviousName;
}

// The copies in the folder, newest first.
std::vector<fs::path> CopiesIn(const std::string& folder) {
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!IsCopyName(entry.path().filename().string()) || !entry.is_regular_file(ec)) continue;
    found.emplace_back(entry.last_write_time(ec), entry.path());
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<fs::path> copies;
  for (auto& f : found) copies.push_back(std::move(f.second));
  return copies;
}

// False for a copy that is no whole message file.
bool ReadCopy(const fs::path& path, TMessageTexts& texts) {
  try {
    return DecodeMessageFile(LoadFileString(path.string()), texts);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TRecoveryCopy::TRecoveryCopy(TMessageWindow& window, std::function<void(const std::string&)> note)
    : FWindow(window),
      FNote(std::move(note)),
      FFolder(Folder()),
      FWriter(FFolder, [this](bool written) {
        // From the writer's thread to this one; dropped once this object is gone.
        QMetaObject::invokeMethod(this, [this, written] { Reported(written); }, Qt::QueuedConnection);
      }) {
  FTimer.setSingleShot(true);
  FTimer.setInterval(kDelayMs);
  connect(&FTimer, &QTimer::timeout, this, &TRecoveryCopy::WriteNow);
}

std::string TRecoveryCopy::Folder() { return ProgramStateFolder(); }

void TRecoveryCopy::Changed() {
  FChanged = true;
  FTimer.start();
}

void TRecoveryCopy::WriteNow() {
  FTimer.stop();
  if (!FChanged || !FWindow.Modified()) return;
  FChanged = false;
  FWriter.Write(FWindow.MessageSnapshot());
}

void TRecoveryCopy::Discard() {
  FTimer.stop();
  FChanged = false;
  FWriter.Remove();
}

void TRecoveryCopy::OfferLeftCopy() {
  for (const fs::path& path : CopiesIn(FFolder)) {
    std::unique_ptr<QLockFile> lock = CopyLock(path.string());
    // Held: its composer is still running. Taking it also keeps a composer
    // started at the same time from offering it too.
    if (!lock->tryLock(0)) continue;
    std::error_code ec;
    if (!fs::exists(path, ec)) continue;
    TMessageTexts texts;
    if (!ReadCopy(path, texts)) {
      const fs::path aside = path.string() + ".unreadable";
      fs::rename(path, aside, ec);
      if (!ec) FNote(FromQ(tr(kUnreadableNote)));
      continue;
    }
    if (AskConfirmation(FromQ(tr(kRestoreQuestion)), TMsgButtons::YesNo) == TModalResult::Yes) {
      FWindow.SetMessageTexts(texts, true);
      FWindow.SetModified(true);
      FWindow.UpdateCommandState();
      FChanged = false;
      FTimer.stop();
      FWriter.Adopt(path.string(), std::move(lock));
    } else {
      fs::rename(path, fs::path(FFolder) / kPreviousName, ec);
    }
    return;
  }
}

void TRecoveryCopy::Reported(bool written) {
  // One warning while the folder stays unwritable, not one per change.
  if (!written && !FWarned) FNote(FromQ(tr(kCannotWriteNote)));
  FWarned = !written;
}
