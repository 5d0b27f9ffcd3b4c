// SPDX-License-Identifier: GPL-3.0-or-later
#include "editions/Edition.h"

#include "platform/Translate.h"

namespace iom {

const char* AppTitle(Edition edition) {
  // Any value but Full gets the serial-only text, here and in the functions below, so a new
  // enumerator would take that name until these tests are extended.
  return edition == Edition::Full ? "iomconf" : "iomconf-serial";
}

const char* VersionBanner(Edition edition) {
  return edition == Edition::Full ? "iomconf V" IOM_VERSION " " : "iomconf-serial V" IOM_VERSION " ";
}

const char* EditionName(Edition edition) {
  return edition == Edition::Full ? "full edition" : "serial-only edition";
}

std::string VersionLine(const std::string& program, const std::string& what) {
  // IOM_VERSION must be a string literal macro: the compiler joins it with its neighbours before +
  // is applied.
  return program + " " IOM_VERSION " (" + what + ")";
}

std::string WindowVersionLine(const std::string& program, Edition edition) {
  // The brackets around the choice are needed because + binds tighter than ==. The full-width
  // bracket follows the version without a blank, unlike in VersionLine.
  return program + " " IOM_VERSION + (edition == Edition::Full ? Tr("（完整版）") : Tr("（串口版）"));
}

const char* LicenceNotice() {
  return "Copyright (C) 2026 The iomconf developers\n"
         "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

const char* AboutLicence() {
  return Tr("许可证：GNU 通用公共许可证第 3 版或更新版本（GPL-3.0-or-later）\n"
            "本软件是自由软件，不提供任何担保。");
}

const char* MakerName() { return "iomconf"; }
const char* ContactWeb() { return "https://iomconf.example.org"; }
const char* ContactMessaging() { return "iomconf"; }
const char* ContactPhone() { return "000-00000000"; }

}  // namespace iom
