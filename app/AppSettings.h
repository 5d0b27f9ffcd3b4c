// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Values that survive from one run to the next, kept in the settings file qv_pV2.ini
// (where it lives: SettingsLocation).
#include <map>
#include <string>

#include "editions/Edition.h"
#include "link/PortMap.h"

namespace iom {

class ProfileFile;

constexpr const char* kSettingsFileName = "qv_pV2.ini";

struct AppSettings {
  int m_com_or_tcp = 0;     // link mode: 0 serial, 1 LAN (full edition only)
  int m_com_num = 0;        // serial port index; the port is COM(index + 1)
  bool m_auto_com = false;  // open the serial port at start-up
  bool m_auto_file = false; // open the last project at start-up
};

// The settings file in a given folder.
std::string SettingsPath(const std::string& startup_directory);

// Reads the settings; a missing or unreadable file gives the defaults. A flag is true
// only for exactly "true". A port index outside 0..255 (only a hand-edited file holds
// one) reads as 0, as if missing. The serial-only edition does not read the link mode.
AppSettings ReadSettings(const std::string& path, Edition edition);
AppSettings SettingsIn(const ProfileFile& file, Edition edition);

// Writes section "company_info" (web, QQ, tel) and "canshu" (str_auto_com,
// str_auto_file, m_com_num and, in the full edition, m_com_or_tcp), in that order, and
// keeps everything else in the file (in the serial-only edition an m_com_or_tcp line
// stays as it is). A missing folder of the file is made. Returns false and sets `error` when the file could not be read or
// written; the file on disk is then unchanged.
bool WriteSettings(const std::string& path, const AppSettings& settings, Edition edition,
                   std::string* error = nullptr);
// The same two sections set in a loaded file, for a writer that saves it once.
void PutSettings(ProfileFile& file, const AppSettings& settings, Edition edition);

// Section "file", key "name": the last project saved.
std::string ReadLastFile(const std::string& path);
bool WriteLastFile(const std::string& path, const std::string& project_path, std::string* error = nullptr);
std::string LastFileIn(const ProfileFile& file);
void PutLastFile(ProfileFile& file, const std::string& project_path);

// The optional section "ports" that maps COM numbers to devices, one key a port:
// COM3=/dev/ttyUSB0. Names COM1..COM255, ASCII case ignored; other names, and keys with
// an empty value, are ignored. A missing file or section gives an empty map.
std::map<int, std::string> ReadPortMap(const std::string& path);

// The COM-name map of this machine: the settings file's [ports] section over the
// default table.
PortMap LoadPortMap(const std::string& path);

}  // namespace iom
