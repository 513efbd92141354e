// Whether this process could create or replace a file, or create files in a
// folder, asked before a long run rather than found out after it. Each
// answer is 0 or the errno the write would fail with; access is checked
// with the effective ids, so that an unprivileged user is told what the
// system would refuse.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

// A folder in which files can be created. With `creatable`, a folder that
// does not exist yet counts when the nearest one above it that does is such
// a folder (create_directories would then make it).
inline int folderWriteError(const std::string& folder, bool creatable) {
  std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
  if (path.empty()) path = ".";
  if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    return faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) == 0
               ? 0
               : errno;
  }
  if (errno != ENOENT || !creatable) return errno;
  const std::filesystem::path parent =
      path.has_parent_path() ? path.parent_path() : ".";
  if (parent == path) return ENOENT;
  return folderWriteError(parent.string(), true);
}

// A file that can be written: it exists, is no folder and is writable, or
// it can be created in its folder.
inline int fileWriteError(const std::string& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    return faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  const std::filesystem::path parent =
      std::filesystem::path(file).parent_path();
  return folderWriteError(parent.empty() ? "." : parent.string(), false);
}
