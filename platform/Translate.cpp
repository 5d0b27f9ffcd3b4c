// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Translate.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

namespace iom {
namespace {

constexpr const char* kDomain = "iomconf";

// A compiled catalogue (msgfmt's .mo): a header, then two tables of (length, offset)
// pairs, the originals sorted by their bytes and the translations in the same order.
// The originals of a text with a context are "context\4text"; a plural's original is
// "singular\0plural", its translation the forms one after the other, each ended by \0.
class Catalogue {
 public:
  // False when the bytes are not a whole, sound catalogue.
  bool Read(std::string bytes) {
    m_bytes = std::move(bytes);
    if (m_bytes.size() < 28) return false;
    const std::uint32_t magic = Word(0);
    if (magic == 0xde120495u) m_swapped = true;
    else if (magic != 0x950412deu) return false;
    m_count = Word(8);
    m_originals = Word(12);
    m_translations = Word(16);
    const std::uint64_t size = m_bytes.size();
    if (std::uint64_t{m_originals} + 8ull * m_count > size || std::uint64_t{m_translations} + 8ull * m_count > size)
      return false;
    for (std::uint32_t i = 0; i < m_count; ++i) {
      for (const std::uint32_t table : {m_originals, m_translations}) {
        const std::uint32_t length = Word(table + 8 * i);
        const std::uint32_t offset = Word(table + 8 * i + 4);
        // Every string ends with a \0 inside the file.
        if (std::uint64_t{offset} + length >= size || m_bytes[offset + length] != '\0') return false;
      }
    }
    m_plural_one_only = m_count > 0 && std::strstr(String(m_translations, 0), "plural=0") != nullptr;
    return true;
  }

  // The translation of `key`, or nullptr when there is none (or it is empty).
  const char* Find(const char* key) const {
    std::uint32_t low = 0;
    std::uint32_t high = m_count;
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      const int order = std::strcmp(key, String(m_originals, middle));
      if (order == 0) {
        const char* text = String(m_translations, middle);
        return *text != '\0' ? text : nullptr;
      }
      if (order < 0) high = middle;
      else low = middle + 1;
    }
    return nullptr;
  }

  // The form for `n` of a plural's translation `forms`.
  const char* Form(const char* forms, unsigned long n) const {
    if (m_plural_one_only || n == 1) return forms;
    return forms + std::strlen(forms) + 1;
  }

 private:
  std::uint32_t Word(std::uint32_t at) const {
    std::uint32_t value;
    std::memcpy(&value, m_bytes.data() + at, 4);
    return m_swapped ? __builtin_bswap32(value) : value;
  }
  const char* String(std::uint32_t table, std::uint32_t index) const {
    return m_bytes.data() + Word(table + 8 * index + 4);
  }

  std::string m_bytes;
  bool m_swapped = false;
  bool m_plural_one_only = false;
  std::uint32_t m_count = 0;
  std::uint32_t m_originals = 0;
  std::uint32_t m_translations = 0;
};

struct State {
  std::mutex mutex;
  bool chosen = false;
  Language language = Language::Chinese;
  LanguageSource source = LanguageSource::Default;
  // Catalogues once read are kept to the end: texts handed out point into them.
  std::vector<std::unique_ptr<Catalogue>> kept;
  const Catalogue* catalogue = nullptr;
  bool missing = false;
  std::string folder;
};

State& TheState() {
  static State* state = new State;  // never destroyed: texts may be asked for while exiting
  return *state;
}

std::string ProgramFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  std::string exe(path, static_cast<std::size_t>(length));
  const std::size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::unique_ptr<Catalogue> ReadCatalogue(const std::string& folder, const char* code) {
  if (folder.empty()) return nullptr;
  std::ifstream in(folder + "/" + code + "/LC_MESSAGES/" + kDomain + ".mo", std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto catalogue = std::make_unique<Catalogue>();
  if (!catalogue->Read(std::move(bytes))) return nullptr;
  return catalogue;
}

// The first catalogue found: a test's folder, share/locale beside the program's folder
// (an installed or unpacked tree), the build tree's (a build with tests), the folder
// the build installs to.
std::unique_ptr<Catalogue> FindCatalogue(const std::string& test_folder, const char* code) {
  if (!test_folder.empty()) return ReadCatalogue(test_folder, code);
  const std::string program = ProgramFolder();
  std::vector<std::string> folders;
  if (!program.empty()) folders.push_back(program + "/../share/locale");
#ifdef IOM_BUILD_LOCALE_DIR
  folders.push_back(IOM_BUILD_LOCALE_DIR);
#endif
#ifdef IOM_INSTALLED_LOCALE_DIR
  folders.push_back(IOM_INSTALLED_LOCALE_DIR);
#endif
  for (const std::string& folder : folders) {
    if (auto catalogue = ReadCatalogue(folder, code)) return catalogue;
  }
  return nullptr;
}

// Sets the language with the state locked.
void Apply(State& state, Language language, LanguageSource source) {
  state.chosen = true;
  state.language = language;
  state.source = source;
  state.catalogue = nullptr;
  state.missing = false;
  if (language == Language::Chinese) return;
  auto catalogue = FindCatalogue(state.folder, LanguageCode(language));
  if (!catalogue) {
    state.missing = true;
    return;
  }
  state.catalogue = catalogue.get();
  state.kept.push_back(std::move(catalogue));
}

const Catalogue* Current() {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  if (!state.chosen) Apply(state, LanguageFromEnvironment(), LanguageSource::Environment);
  return state.catalogue;
}

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// The language of one locale name ("en_GB.UTF-8", "zh_CN", "C"); false for one we have
// no texts in.
bool LanguageOfLocale(std::string_view name, Language* language) {
  const std::size_t end = name.find_first_of("_.@");
  const std::string_view code = name.substr(0, end);
  if (code == "C" || code == "POSIX" || code == "zh") {
    *language = Language::Chinese;
    return true;
  }
  return LanguageNamed(code, language);
}

}  // namespace

const char* Tr(const char* chinese) {
  const Catalogue* catalogue = Current();
  if (catalogue == nullptr || *chinese == '\0') return chinese;
  const char* text = catalogue->Find(chinese);
  return text != nullptr ? text : chinese;
}

const char* TrC(const char* context, const char* chinese) {
  const Catalogue* catalogue = Current();
  if (catalogue == nullptr || *chinese == '\0') return chinese;
  const std::string key = std::string(context) + '\4' + chinese;
  const char* text = catalogue->Find(key.c_str());
  return text != nullptr ? text : chinese;
}

const char* TrN(const char* chinese, const char* chinese_plural, unsigned long n) {
  const Catalogue* catalogue = Current();
  const char* source = n == 1 ? chinese : chinese_plural;
  if (catalogue == nullptr) return source;
  const char* forms = catalogue->Find(chinese);
  return forms != nullptr ? catalogue->Form(forms, n) : source;
}

const char* LanguageCode(Language language) { return language == Language::English ? "en" : "zh"; }

const std::vector<std::string>& LanguageCodes() {
  static const std::vector<std::string> codes = {"zh", "en"};
  return codes;
}

bool LanguageNamed(std::string_view code, Language* language) {
  if (code == "zh") *language = Language::Chinese;
  else if (code == "en") *language = Language::English;
  else return false;
  return true;
}

Language LanguageFromEnvironment(const char* language, const char* lc_all, const char* lc_messages,
                                 const char* lang) {
  const char* locale = Set(lc_all) ? lc_all : Set(lc_messages) ? lc_messages : Set(lang) ? lang : "C";
  const std::string_view locale_name(locale);
  const bool c_locale = locale_name == "C" || locale_name == "POSIX";
  if (Set(language) && !c_locale) {
    std::string_view list(language);
    while (!list.empty()) {
      const std::size_t colon = list.find(':');
      Language found;
      if (LanguageOfLocale(list.substr(0, colon), &found) && !list.substr(0, colon).empty()) return found;
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  Language found;
  return LanguageOfLocale(locale_name, &found) ? found : Language::Chinese;
}

Language LanguageFromEnvironment() {
  return LanguageFromEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                 std::getenv("LANG"));
}

void ChooseLanguage(Language language, LanguageSource source) {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  if (state.chosen && source < state.source) return;
  Apply(state, language, source);
}

Language CurrentLanguage() {
  Current();
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  return state.language;
}

void ForgetLanguageChoice() {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  state.chosen = false;
  state.source = LanguageSource::Default;
}

bool CatalogueMissing() {
  Current();
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  return state.missing;
}

void SetCatalogueFolder(const std::string& folder) {
  State& state = TheState();
  std::lock_guard lock(state.mutex);
  state.folder = folder;
  if (state.chosen) Apply(state, state.language, state.source);
}

const char* LanguageOptionHelp() { return "the language of the texts: zh (中文) or en (English)\n"; }

std::string UnknownLanguageText(const std::string& value) {
  return "--lang takes zh or en, not '" + value + "'";
}

}  // namespace iom
