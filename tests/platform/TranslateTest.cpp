// SPDX-License-Identifier: GPL-3.0-or-later
// The texts' language: chosen from the environment the way gettext does, overridden by
// the settings and by --lang in that order; English from the compiled catalogue, and
// Chinese, silently, when the catalogue is missing or damaged.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>

#include "platform/CommandLine.h"
#include "platform/Translate.h"
#include "support/TempDir.h"

namespace iom {
namespace {

using test::TempDir;
using test::WriteFileBytes;

// Back to the Chinese the tests read, whatever a test chose.
class TranslateTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetCatalogueFolder("");
    ForgetLanguageChoice();
    ChooseLanguage(Language::Chinese, LanguageSource::Settings);
  }
};

TEST_F(TranslateTest, EnvironmentIsReadInGettextsOrder) {
  struct Case {
    const char* language;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language expected;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, Language::Chinese},             // nothing set: the C locale
      {nullptr, nullptr, nullptr, "en_GB.UTF-8", Language::English},
      {nullptr, nullptr, nullptr, "zh_CN.UTF-8", Language::Chinese},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", Language::Chinese},       // no German: the source texts
      {nullptr, nullptr, "en_US.UTF-8", "zh_CN.UTF-8", Language::English},  // LC_MESSAGES before LANG
      {nullptr, "zh_CN.UTF-8", "en_US.UTF-8", "en_US.UTF-8", Language::Chinese},  // LC_ALL first
      {"en", nullptr, nullptr, "zh_CN.UTF-8", Language::English},          // LANGUAGE before all
      {"de:en", nullptr, nullptr, "zh_CN.UTF-8", Language::English},       // its first language we have
      {"zh_CN:en", nullptr, nullptr, "en_US.UTF-8", Language::Chinese},    // Chinese counts as had
      {"en", "C", nullptr, nullptr, Language::Chinese},                    // the C locale ignores LANGUAGE
      {"en", nullptr, nullptr, "POSIX", Language::Chinese},
      {"en", nullptr, nullptr, "C.UTF-8", Language::English},
      {"", "", "", "en_US", Language::English},                            // empty is unset
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageFromEnvironment(c.language, c.lc_all, c.lc_messages, c.lang), c.expected)
        << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
        << (c.lc_messages ? c.lc_messages : "-") << " " << (c.lang ? c.lang : "-");
  }
}

TEST_F(TranslateTest, StrongerSourcesWin) {
  ForgetLanguageChoice();
  ChooseLanguage(Language::English, LanguageSource::Environment);
  EXPECT_STREQ(Tr("打开"), "Open");
  ChooseLanguage(Language::Chinese, LanguageSource::Settings);  // the settings beat the environment
  EXPECT_STREQ(Tr("打开"), "打开");
  ChooseLanguage(Language::English, LanguageSource::CommandLine);  // --lang beats both
  ChooseLanguage(Language::Chinese, LanguageSource::Settings);
  ChooseLanguage(Language::Chinese, LanguageSource::Environment);
  EXPECT_EQ(CurrentLanguage(), Language::English);
  EXPECT_STREQ(Tr("打开"), "Open");
  EXPECT_FALSE(CatalogueMissing());
}

TEST_F(TranslateTest, LangOptionChoosesTheLanguageAndRefusesOthers) {
  const CommandLine line({{"verbose", 0, nullptr, "say more\n"}});
  const auto take = [](const OptionSpec*, const std::string&, std::string*) { return true; };
  const auto fault = [](OptionFault, const OptionSpec*, const std::string& arg) { return "bad " + arg; };
  std::string error;
  ASSERT_TRUE(line.Parse({"--lang", "en", "--verbose"}, take, fault, &error)) << error;
  EXPECT_EQ(CurrentLanguage(), Language::English);
  ASSERT_TRUE(line.Parse({"--lang=zh"}, take, fault, &error)) << error;
  EXPECT_EQ(CurrentLanguage(), Language::Chinese);

  EXPECT_FALSE(line.Parse({"--lang", "fr"}, take, fault, &error));
  EXPECT_NE(error.find("zh or en"), std::string::npos) << error;
  EXPECT_NE(line.Usage(20).find("--lang zh|en"), std::string::npos) << line.Usage(20);
}

TEST_F(TranslateTest, ProgramsRefuseAnUnknownLanguageWithExit2) {
  for (const std::string program : {IOMSIM_PATH, IOMCLI_PATH}) {
    const int status = std::system((program + " --lang xx >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << program;
    EXPECT_EQ(WEXITSTATUS(status), 2) << program;
  }
}

TEST_F(TranslateTest, MissingOrDamagedCatalogueMeansChinese) {
  TempDir folder;
  const std::string mo = folder.File("en/LC_MESSAGES/iomconf.mo");
  std::filesystem::create_directories(folder.path() / "en" / "LC_MESSAGES");
  // Missing; a file too short for a header; a header whose tables run past the end.
  const std::string header_past_end("\xde\x12\x04\x95\0\0\0\0\x10\0\0\0\x1c\0\0\0\xff\xff\0\0\0\0\0\0\0\0\0\0", 28);
  for (const std::optional<std::string>& bytes :
       {std::optional<std::string>(), std::optional<std::string>("\xde\x12\x04"), std::optional(header_past_end)}) {
    std::filesystem::remove(mo);
    if (bytes) WriteFileBytes(mo, *bytes);
    SetCatalogueFolder(folder.path().string());
    ChooseLanguage(Language::English, LanguageSource::CommandLine);
    EXPECT_EQ(CurrentLanguage(), Language::English);
    EXPECT_TRUE(CatalogueMissing());
    EXPECT_STREQ(Tr("打开"), "打开");
    EXPECT_STREQ(TrC("动作", "等于"), "等于");
    EXPECT_STREQ(TrN("%u条", "%u条", 2), "%u条");
  }
}

}  // namespace
}  // namespace iom
