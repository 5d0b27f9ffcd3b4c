// SPDX-License-Identifier: GPL-3.0-or-later
// The English texts of each layer from the compiled catalogue, the files that stay the
// same in every language, and the language kept in the settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/CommandIds.h"
#include "app/ExportDocument.h"
#include "app/ExportWriters.h"
#include "app/LinkPreferences.h"
#include "app/ProjectFile.h"
#include "app/SettingsLocation.h"
#include "app/SettingsStore.h"
#include "editor/EditorState.h"
#include "link/Frame.h"
#include "link/FrameTrace.h"
#include "link/Outcome.h"
#include "model/Catalogue.h"
#include "model/Listing.h"
#include "platform/ProfileFile.h"
#include "platform/Translate.h"
#include "support/TempDir.h"
#include "tools/PacketListRows.h"
#include "tools/RelayCommand.h"

namespace iom {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Texts are produced with English chosen and compared with literal strings, layer by layer, from
// menus and listing rows to link messages and exports. The fixture sets the language for the whole
// process before each test and puts Chinese back afterwards. The last two tests look at files
// instead: a project must not depend on the language, while the settings must remember it. Entry
// builds the instructions the first three tests need.
Instruction Entry(bool action, std::uint8_t kind, std::uint8_t p1, std::uint8_t p2, int head = 0) {
  Instruction e;
  e.m_is_action = action ? 1 : 0;
  e.m_head = static_cast<std::uint8_t>(head);
  e.m_body[0] = kind;
  e.m_body[1] = p1;
  e.m_body[2] = p2;
  return e;
}

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override { ChooseLanguage(Language::English, LanguageSource::CommandLine); }
  // The choice is global, so it has to be undone here; a test that expects Chinese texts would
  // otherwise fail when it runs later in the same process.
  void TearDown() override { ChooseLanguage(Language::Chinese, LanguageSource::CommandLine); }
};

TEST_F(LanguageTest, EachLayerSpeaksEnglish) {
  // Stops here if the catalogue is missing, before every row of the table fails for that one
  // reason.
  ASSERT_FALSE(CatalogueMissing());
  const Instruction input = Entry(false, 1, 1, 2);
  const Instruction output = Entry(true, 1, 2, 1);
  // The last argument sets m_head to 1, which turns DO into OTHERWISE DO in the row.
  const Instruction otherwise = Entry(true, 2, 3, 1, 1);
  // The strings are made while the table is initialised, so English must be chosen by then.
  // ListingRow takes the entry before it, null for the first, and a row number: 1 is printed, 0
  // leaves blanks. The relay case compares codes, not texts: the English and the Chinese name must
  // lead to the same function.
  const struct {
    const char* layer;
    std::string shown;
    std::string english;
  } cases[] = {
      {"app: the first menu", MainMenu(Edition::Full).front().text, "File"},
      {"app: a message", SettingsFileLine("", "disk full"), "Settings file: not kept (disk full)"},
      {"editor: the caption", Tr(kEditorCaption), "Entry"},
      {"model: a condition kind", ConditionKindName(Edition::Full, 1, 0).name, "External input"},
      {"model: an action kind", ActionKindName(1, 0).name, "Switch an output"},
      {"model: a time point", ConditionParam1Name(Edition::Full, 11, 3), "Later than"},
      {"model: a timer operation", ActionParam2Name(2, 1), "Set to"},
      {"model: a listing row", ListingRow(input, nullptr, 1, Edition::Full), "1   IF   Input 1  Closed"},
      {"model: an action row", ListingRow(output, &input, 0, Edition::Full), "     DO   Output 2  Open"},
      {"model: an otherwise row", ListingRow(otherwise, &output, 0, Edition::Full),
       "     OTHERWISE DO   Timer 3  Set to 0"},
      {"model: the size", SizeLabel(12), "Program size: 12 bytes"},
      {"tools: a relay function", RelayFunctionCode("Query") == RelayFunctionCode("查询") ? "same" : "differs", "same"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.english) << c.layer;
}

// The message of an outcome, the traffic monitor's meaning of a frame and the export
// document's head and headings.
TEST_F(LanguageTest, OutcomesAndExportsSpeakEnglish) {
  // Filled in by hand, so no link is needed; address 3 has to come back in the message.
  Outcome silent;
  silent.operation = Operation::ReadProgram;
  silent.status = OutcomeStatus::NoAnswer;
  silent.reason = OutcomeReason::NoAnswer;
  silent.address = 3;
  const std::vector<MessageSpec> boxes = OutcomeMessages(silent);
  // ASSERT, since the table below reads boxes[0].
  ASSERT_EQ(boxes.size(), 1u);

  InstructionList program;
  program.Append(Entry(false, 1, 1, 2));
  PacketTable packets;
  ExportSource source;
  source.program = &program;
  source.packets = &packets;
  // With content Both, the join column of the program and the heading of the packets are expected
  // in one document.
  const ExportDocument doc = BuildExportDocument(source, ExportContent::Both, {});
  const std::string text = ExportText(doc, {});
  const std::string html = ExportHtml(doc, {});
  // Built but never sent: the frame is decoded again below, where address 2, the letter U and a
  // correct CRC must come out.
  const std::vector<std::uint8_t> query = BuildRequestFrame(2, kLetterQuery, kQueryClock);
  // When a heading is not found, shown holds the whole HTML, so the failure prints the document
  // that was searched.
  const struct {
    const char* what;
    std::string shown;
    std::string english;
  } cases[] = {
      {"link: an outcome", boxes[0].text, "The module does not answer (address 3)"},
      {"link: its caption", boxes[0].caption, "Notice"},
      {"link: a frame's meaning", DescribeCommand(query.data(), query.size(), true),
       "address 2, U query module clock, length 0, CRC correct"},
      {"export: the first head line", text.substr(0, text.find('\n')), "Project: Untitled"},
      {"export: the join column", html.find("<th>Join</th>") != std::string::npos ? "found" : html, "found"},
      {"export: the packet section", html.find("<h2>Data packets</h2>") != std::string::npos ? "found" : html, "found"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, c.english) << c.what;
}

TEST_F(LanguageTest, ProjectFilesAreTheSameBytesInEveryLanguage) {
  TempDir dir;
  InstructionList program;
  program.Append(Entry(false, 1, 1, 2));
  Instruction remarked = Entry(true, 4, 5, 1);
  // Chinese mixed with ASCII, here and in the packet's text: what the user typed must be stored
  // alike whichever language is chosen.
  remarked.m_remark = "备注 remark";
  program.Append(remarked);
  auto packets = std::make_unique<PacketTable>();
  (*packets)[0].m_text = "数据 AT";
  std::string error;
  ASSERT_TRUE(WriteProject(dir.File("en.qvl"), program, *packets, Edition::Full, nullptr, &error)) << error;
  // Only the language changes between the two writes, so a difference in the bytes can come from
  // nothing else.
  ChooseLanguage(Language::Chinese, LanguageSource::CommandLine);
  ASSERT_TRUE(WriteProject(dir.File("zh.qvl"), program, *packets, Edition::Full, nullptr, &error)) << error;
  EXPECT_EQ(ReadFileBytes(dir.File("en.qvl")), ReadFileBytes(dir.File("zh.qvl")));
}

TEST_F(LanguageTest, TheChoiceIsKeptInTheSettings) {
  TempDir dir;
  const std::string path = dir.File("qv_pV2.ini");
  const struct {
    const char* file;
    std::string language;
  } read_cases[] = {
      {"", ""}, {"[iomconf]\r\nlanguage=en\r\n", "en"}, {"[iomconf]\r\nlanguage=zh\r\n", "zh"},
      {"[iomconf]\r\nlanguage=fr\r\n", ""},  // unknown: the system's
  };
  // An empty file and an unknown language give the same empty string, so a reader of the
  // preferences need not tell them apart.
  for (const auto& c : read_cases) {
    WriteFileBytes(path, c.file);
    EXPECT_EQ(ReadLinkPreferences(path).language, c.language) << c.file;
  }

  WriteFileBytes(path, "[file]\r\nlast=a.qvl\r\n");
  SettingsStore store(Edition::Full);
  // Load comes first: it gives the store the path that Write uses and the lines that must outlive
  // it.
  store.Load(path);
  store.SetLanguage("en");
  std::string error;
  ASSERT_TRUE(store.Write(&error)) << error;
  EXPECT_EQ(ReadLinkPreferences(path).language, "en");
  // An empty choice has to undo the stored "en"; keeping the old value would tie the program to
  // English.
  store.SetLanguage("");
  ASSERT_TRUE(store.Write(&error)) << error;
  EXPECT_EQ(ReadLinkPreferences(path).language, "");
  EXPECT_NE(ReadFileBytes(path).find("last=a.qvl"), std::string::npos);  // the rest is kept
}

}  // namespace
}  // namespace iom
