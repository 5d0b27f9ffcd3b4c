#include "editions/Edition.h"

namespace iom {

const char* AppTitle(Edition edition) {
  return edition == Edition::Full ? "iomconf" : "iomconf-serial";
}

const char* VersionBanner(Edition edition) {
  return edition == Edition::Full ? "iomconf V" IOM_VERSION " " : "iomconf-serial V" IOM_VERSION " ";
}

const char* EditionName(Edition edition) {
  return edition == Edition::Full ? "full edition" : "serial-only edition";
}

std::string VersionLine(const std::string& program, const std::string& what) {
  return program + " " IOM_VERSION " (" + what + ")";
}

std::string WindowVersionLine(const std::string& program, Edition edition) {
  return program + " " IOM_VERSION "（" + (edition == Edition::Full ? "完整版" : "串口版") + "）";
}

const char* MakerName() { return "iomconf"; }
const char* ContactWeb() { return "https://iomconf.example.org"; }
const char* ContactMessaging() { return "iomconf"; }
const char* ContactPhone() { return "000-00000000"; }

}  // namespace iom
