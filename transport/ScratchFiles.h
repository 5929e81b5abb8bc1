#pragma once
#include <cstdint>
#include <string>

#include "support/core/Exceptions.h"
#include "support/core/Fd.h"
#include "support/core/FileStrings.h"
#include "support/core/StringList.h"

// Scratch folders under the temporary folder and path joining; whole-file
// byte strings come from FileStrings.h.

class EFileUtilsError : public Exception {
public:
  using Exception::Exception;
};

// Entry attributes as the listing reports them. Here: read-only = the owner
// has no write permission; hidden = the name begins with a dot; system = a
// device, pipe or socket; folder = a real folder (a link to one is not);
// volume labels and the archive bit do not exist.
constexpr std::uint32_t faReadOnly = 1, faHidden = 2, faSysFile = 4, faVolumeID = 8, faDirectory = 16,
                        faArchive = 32, faAnyFile = 63;

// Dir, a "/" unless Dir is empty or already ends with one, then Name.
std::string JoinPath(const std::string& dir, const std::string& name);

// A new folder PrefixN.TMP (mode 0700) in the temporary folder (TMPDIR).
std::string CreateTempDir(const std::string& prefix);
std::string CreateUniqueDir(const std::string& parent, const std::string& prefix);

// The composer's flows' folders: PMR0.TMP, PMR1.TMP, ...
inline constexpr const char* kScratchPrefix = "PMR";

// One flow's scratch folder from CreateTempDir, removed with everything in it
// however the flow ends. It holds a lock on the folder while it lives, by
// which RemoveLeftoverTempDirs tells it from a crashed run's.
class TScratchDir {
public:
  explicit TScratchDir(const std::string& prefix);
  ~TScratchDir();
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  const std::string Path;

private:
  TFd FLock;
};

// Removes what runs that ended without their clean-up (a crash, a kill) left
// in the temporary folder: folders PrefixN.TMP of this user that no
// TScratchDir holds and that have not changed for a minute.
void RemoveLeftoverTempDirs(const std::string& prefix);

// True for a real folder; a symbolic link is not one.
bool DirExists(const std::string& path);

// Names in Dir matching Mask ("*.*" matches every name) whose attributes the
// mask admits; names beginning with "." are left out. Recursive adds the
// entries of sub-folders (links are not followed) as "sub/name".
bool ListFiles(const std::string& dir, const std::string& mask, std::uint32_t attributes, bool recursive,
               TStrings& list);
bool ListFiles(const std::string& dir, const std::string& mask, std::uint32_t attributes, TStrings& list);

// Removes everything in Dir as far as it can; never follows a symbolic link,
// so nothing outside Dir is touched. Failures are ignored.
void EmptyDir(const std::string& dir);
// Empties and removes Dir; true when it is gone. False for a missing folder.
bool DeleteDir(const std::string& dir);
