// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts the programs show, in the user's language. The texts in the code are the
// Chinese ones; they are also the keys of the message catalogues (GNU gettext .po/.mo,
// po/ in the source tree, share/locale/LANG/LC_MESSAGES/iomconf.mo when installed),
// so Chinese needs no catalogue and a missing or damaged one means Chinese.
//
//   Tr("打开")                         a text
//   Format(Tr("第%u路输入"), n)          a pattern (the compiler still checks its arguments)
//   TrC("菜单", "设置")                  a text that needs another translation elsewhere
//   TrN("%u条", "%u条", n)              a text with a number: English says "1 entry", "2 entries"
//   N_("外部输入")                      marks a table's text; Tr() translates it where it is shown
//
// These names are the keywords scripts/update-po gives xgettext. The catalogue is read
// by our own code, not the C library's, so the choice does not depend on which locales
// the system has generated and nothing else about the locale (number formats) changes.
#include <string>
#include <string_view>
#include <vector>

namespace iom {

enum class Language { Chinese, English };

// Who chose the language; a later choice counts only when it comes from the same or a
// stronger source: the environment, then [iomconf] language=, then --lang.
enum class LanguageSource { Default, Environment, Settings, CommandLine };

const char* Tr(const char* chinese) __attribute__((format_arg(1)));
const char* TrC(const char* context, const char* chinese) __attribute__((format_arg(2)));
const char* TrN(const char* chinese, const char* chinese_plural, unsigned long n) __attribute__((format_arg(1)))
__attribute__((format_arg(2)));
#define N_(text) text
#define NC_(context, text) text

// The language's code ("zh", "en"), as --lang and the settings file write it.
const char* LanguageCode(Language language);
// The codes --lang and [iomconf] language= accept ("zh", "en").
const std::vector<std::string>& LanguageCodes();
// The language a code names; false for an unknown one. Takes "zh" and "en" only.
bool LanguageNamed(std::string_view code, Language* language);

// The language gettext's rules pick from the environment: LANGUAGE (a list, first entry
// with a language we have; ignored under the C locale), then the first set one of
// LC_ALL, LC_MESSAGES, LANG. English for "en..."; Chinese otherwise (zh, C, POSIX,
// languages without a translation).
Language LanguageFromEnvironment(const char* language, const char* lc_all, const char* lc_messages,
                                 const char* lang);
Language LanguageFromEnvironment();

// Chooses the language for the texts from now on, when `source` is at least as strong as
// the one that chose the current language. Without any call, the first text takes the
// environment's. Call it before other threads start asking for texts.
void ChooseLanguage(Language language, LanguageSource source);
Language CurrentLanguage();
// Forgets every choice: the next text takes the environment's language again (tests).
void ForgetLanguageChoice();
// True when English was chosen but its catalogue could not be read: the texts stay Chinese.
bool CatalogueMissing();

// Where the catalogues are looked for first (tests point at a folder of their own);
// "" goes back to the usual places: share/locale beside the program's folder, the
// build tree's, the installed folder.
void SetCatalogueFolder(const std::string& folder);

// The usage line of --lang and its fault text, for the programs' own option tables.
const char* LanguageOptionHelp();
std::string UnknownLanguageText(const std::string& value);

}  // namespace iom
