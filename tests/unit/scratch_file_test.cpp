#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/sdl/regular_file.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pelinvort {
namespace {

#ifdef _WIN32
int writeTo(int fd, const char* text, unsigned size) {
  return _write(fd, text, size);
}
int readFrom(int fd, char* into, unsigned size) {
  return _read(fd, into, size);
}
long toStart(int fd) {
  return _lseek(fd, 0, SEEK_SET);
}
int closeIt(int fd) {
  return _close(fd);
}
#else
ssize_t writeTo(int fd, const char* text, size_t size) {
  return ::write(fd, text, size);
}
ssize_t readFrom(int fd, char* into, size_t size) {
  return ::read(fd, into, size);
}
off_t toStart(int fd) {
  return ::lseek(fd, 0, SEEK_SET);
}
int closeIt(int fd) {
  return ::close(fd);
}
#endif

// What the start-up capture holds back is read again from the start.
TEST(ScratchFile, GivesBackWhatWasWritten) {
  const int fd = openScratchFile();
  ASSERT_GE(fd, 0);
  const char text[] = "libpng error: held back\n";
  ASSERT_EQ(writeTo(fd, text, sizeof text - 1), static_cast<int>(sizeof text - 1));
  ASSERT_EQ(toStart(fd), 0);
  char back[sizeof text] = {};
  EXPECT_EQ(readFrom(fd, back, sizeof back), static_cast<int>(sizeof text - 1));
  EXPECT_STREQ(back, text);
  EXPECT_EQ(closeIt(fd), 0);
}

#ifdef _WIN32
std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
  return text;
}

// The C runtime's tmpfile() writes at the root of the current drive, where a
// standard user may not write; the scratch file is the user's own, and gone
// once closed.
TEST(ScratchFile, IsInTheUsersTemporaryFolderAndGoneOnceClosed) {
  wchar_t folder[MAX_PATH + 1];
  ASSERT_GT(GetTempPathW(MAX_PATH + 1, folder), 0u);
  wchar_t longFolder[MAX_PATH + 1];
  ASSERT_GT(GetLongPathNameW(folder, longFolder, MAX_PATH + 1), 0u);
  const int fd = openScratchFile();
  ASSERT_GE(fd, 0);
  const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  wchar_t path[4 * MAX_PATH];
  const DWORD length = GetFinalPathNameByHandleW(file, path, 4 * MAX_PATH, FILE_NAME_NORMALIZED);
  ASSERT_GT(length, 0u);
  std::wstring where(path, length);
  if (where.rfind(L"\\\\?\\", 0) == 0) where.erase(0, 4);
  EXPECT_EQ(lower(where).rfind(lower(longFolder), 0), 0u)
      << "the scratch file is not in the temporary folder";
  EXPECT_NE(GetFileAttributesW(where.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(closeIt(fd), 0);
  EXPECT_EQ(GetFileAttributesW(where.c_str()), INVALID_FILE_ATTRIBUTES) << "left behind";
}
#endif

}  // namespace
}  // namespace pelinvort
