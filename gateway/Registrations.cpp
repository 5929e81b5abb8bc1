#include "gateway/Registrations.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "support/core/Exceptions.h"
#include "gateway/Random.h"

TRegistrations::TRegistrations(std::string file) : FFile(std::move(file)) {
  std::ifstream in(FFile);
  std::string line;
  while (std::getline(in, line))
    if (line.size() == 64) FHashes.insert(line);
}

std::string TRegistrations::Register() {
  const std::string value = RandomHex(16);
  const std::string line = Hash(value) + "\n";
  std::lock_guard lock(FLock);
  const int fd = ::open(FFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw EOSError("Cannot record the registration: " + std::string(std::strerror(errno)));
  const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) throw EOSError("Cannot record the registration");
  FHashes.insert(line.substr(0, 64));
  return value;
}

bool TRegistrations::IsKnown(std::string_view value) const {
  if (value.size() != 32) return false;
  const std::string h = Hash(value);
  std::lock_guard lock(FLock);
  return FHashes.count(h) != 0;
}

std::string TRegistrations::Hash(std::string_view value) { return Sha256Hex(value); }
