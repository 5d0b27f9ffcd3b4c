// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two programs built from this tree differ only where an Edition value says so.
// The value is fixed at start-up (each program's main passes its own) and handed to
// the catalogues, the main window logic and the dialogs; nothing is compiled twice.
#include <string>

namespace iom {

enum class Edition { Full, SerialOnly };

// Program name used as the caption of boxes that carry the program's title.
const char* AppTitle(Edition edition);

// Version banner that starts the window title; it ends in a blank.
const char* VersionBanner(Edition edition);

// "full edition" or "serial-only edition".
const char* EditionName(Edition edition);

// The first line of --version: "PROGRAM VERSION (WHAT)", e.g. "iomconf 1.0.0 (full edition)".
std::string VersionLine(const std::string& program, const std::string& what);

// The version line as the windows show it (About box): "iomconf 1.0.0（完整版）" or
// "iomconf-serial 1.0.0（串口版）".
std::string WindowVersionLine(const std::string& program, Edition edition);

// What --version prints after its first line: the copyright, the licence
// (GPL-3.0-or-later) and that there is no warranty; lines end in '\n'.
const char* LicenceNotice();

// The About box's lines that name the licence.
const char* AboutLicence();

// Name of the maker shown in the About box, and the three contact entries written
// to the settings file.
const char* MakerName();
const char* ContactWeb();
const char* ContactMessaging();
const char* ContactPhone();

// Whether the edition has the LAN link, the clipboard buffer and import, and
// infrared remote learning.
inline bool HasLanLink(Edition e) { return e == Edition::Full; }
inline bool HasClipboard(Edition e) { return e == Edition::Full; }
inline bool HasInfraredLearning(Edition e) { return e == Edition::Full; }

}  // namespace iom
