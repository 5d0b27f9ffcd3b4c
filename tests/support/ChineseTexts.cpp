// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled into every test program: the tests read the Chinese texts, whatever language
// the environment of the run asks for. A test of another language chooses it with
// LanguageSource::CommandLine and chooses Chinese again when it is done.
#include "platform/Translate.h"

namespace {

const bool g_chinese = [] {
  iom::ChooseLanguage(iom::Language::Chinese, iom::LanguageSource::Settings);
  return true;
}();

}  // namespace
