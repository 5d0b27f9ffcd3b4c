// SPDX-License-Identifier: GPL-3.0-or-later
// The reasons of failed system calls as the windows and iomconf-cli give them.
#include "platform/SystemErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace iom {
namespace {

bool HasLatinLetter(const std::string& text) {
  for (char c : text)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return false;
}

TEST(SystemErrorText, TheReasonsTheProgramsMeetAreInChinese) {
  // Files and folders, serial devices, TCP connections.
  const int met[] = {ENOENT, EACCES, EPERM,       ENOTDIR,      EISDIR,    EROFS,    ENOSPC,       EDQUOT,
                     EFBIG,  ENAMETOOLONG, ELOOP, EEXIST,       EBUSY,     EIO,      ENXIO,        ENODEV,
                     ENOTTY, EAGAIN, EINVAL,      EMFILE,       ECONNREFUSED, ECONNRESET, ETIMEDOUT, EHOSTUNREACH,
                     ENETUNREACH, EPIPE, EADDRNOTAVAIL};
  for (int err : met) {
    const std::string text = SystemErrorText(err);
    EXPECT_FALSE(text.empty()) << err;
    EXPECT_FALSE(HasLatinLetter(text)) << err << ": " << text;
  }
  EXPECT_EQ(SystemErrorText(EACCES), "权限不够");
  EXPECT_EQ(SystemErrorText(ENOENT), "没有那个文件或目录");
  EXPECT_EQ(SystemErrorText(ENOTDIR), "不是目录");
  // A number without a text of its own keeps the C library's, so nothing is lost.
  EXPECT_EQ(SystemErrorText(EDOM), std::strerror(EDOM));

  std::error_code missing;
  EXPECT_EQ(std::filesystem::file_size("/nonexistent/iomconf", missing), static_cast<std::uintmax_t>(-1));
  EXPECT_EQ(SystemErrorText(missing), "没有那个文件或目录");
}

}  // namespace
}  // namespace iom
