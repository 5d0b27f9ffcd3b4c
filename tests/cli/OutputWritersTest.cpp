// SPDX-License-Identifier: GPL-3.0-or-later
// Every writer of the programs against every place it can be pointed at: the one rule
// (platform/OutputTarget.h) holds for each, through its own entry point.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/ExportDocument.h"
#include "app/ExportWriters.h"
#include "app/ProjectDocument.h"
#include "app/ProjectFile.h"
#include "app/RecoveryStore.h"
#include "app/SettingsStore.h"
#include "app/TrafficMonitor.h"
#include "batch/BatchReport.h"
#include "link/FrameTrace.h"
#include "link/TraceFile.h"
#include "mqtt/Spool.h"
#include "sim/StateFile.h"
#include "support/OutputPlaces.h"
#include "support/ScriptedPrompter.h"

namespace iom {
namespace {

using test::CheckEveryPlace;
using test::CheckOwnPlaces;

constexpr std::uint8_t kFrame[] = {0x01, 0x55, 0x00, 0x00, 0x00, 0x00, 0x0D, 0xC6};

struct Project {
  InstructionList program;
  std::unique_ptr<PacketTable> packets = std::make_unique<PacketTable>();
  Project() {
    Instruction entry;
    entry.m_remark = "水泵";
    program.Append(entry);
  }
};

class NoListener : public DocumentListener {
 public:
  void EntriesInserted(std::size_t, std::size_t) override {}
  void EntriesRemoved(std::size_t, std::size_t) override {}
  void EntriesChanged(std::size_t, std::size_t) override {}
  void EntryMoved(std::size_t, std::size_t) override {}
  void ProgramReplaced() override {}
  void SaveTargetChanged() override {}
};

// The files a user names: export, save, resave and read, the report, the trace, the
// traffic monitor's save, the simulator's state.
TEST(OutputWriters, EveryWriterFollowsTheRuleAtEveryPlace) {
  const Project project;
  const test::Writer writers[] = {
      {"export -o (txt)", false,
       [&](const std::string& path, std::string* error) {
         const ExportSource source{&project.program, project.packets.get(), Edition::Full, "p.qvl", 1, 0};
         return ExportToFile(BuildExportDocument(source, ExportContent::Both), source, ExportFormat::Text, path, error);
       }},
      {"resave, read into a file (WriteProject)", false,
       [&](const std::string& path, std::string* error) {
         return WriteProject(path, project.program, *project.packets, Edition::Full, nullptr, error);
       }},
      {"the window's save", false,
       [&](const std::string& path, std::string* error) {
         NoListener listener;
         ProjectDocument document(Edition::Full, listener);
         return document.Write(path, nullptr, error);
       }},
      {"--report", true,
       [](const std::string& path, std::string* error) {
         batch::ReportFile report;
         return report.Open(path, error) && report.Append("{\"n\":1}", error) && report.Append("{\"n\":2}", error);
       }},
      {"--trace", true,
       [](const std::string& path, std::string* error) {
         FrameTrace trace;
         std::string reported;
         TraceFile file(path, TraceSide::Configurator, [&](const std::string& r) { reported = r; });
         trace.RecordSent(kFrame, sizeof kFrame);
         file.Drain(trace);
         *error = reported;
         return !file.Failed();
       }},
      {"the traffic monitor's save", false,
       [](const std::string& path, std::string* error) {
         FrameTrace trace;
         test::ScriptedPrompter prompter;
         TrafficMonitor monitor(trace, prompter);
         monitor.FollowFromNow();
         trace.RecordSent(kFrame, sizeof kFrame);
         monitor.Poll();
         return monitor.SaveTo(path, error);
       }},
      {"iomsim --state", false,
       [](const std::string& path, std::string* error) {
         StateJournal journal;
         ModuleMemory memory;
         memory.m_records[1] = std::vector<std::uint8_t>(14, 0x61);
         const MemoryChange change{MemoryItem::Record, 1};
         return journal.Open(path, memory, error) && journal.Append(memory, change, error);
       }},
  };
  for (const test::Writer& writer : writers) CheckEveryPlace(writer);
}

// The settings file is read back at every start: a device, a FIFO or a descriptor is
// refused (and left as it is); its folder is made when missing; the rest of the rule
// holds.
TEST(OutputWriters, TheSettingsFollowTheRuleAndRefuseWhatCannotBeReadBack) {
  CheckEveryPlace({"settings", false,
                   [](const std::string& path, std::string* error) {
                     SettingsStore store(Edition::Full);
                     store.Load(path);
                     store.SetLastFile("/p.qvl");
                     store.SetRecentFiles({"/p.qvl"});
                     return store.Write(error);
                   },
                   true, true});
}

// Files of the program's own, in its own folders: a link planted under their names is
// replaced, never written through; a FIFO, a device or a folder there is refused.
TEST(OutputWriters, OwnFilesNeverFollowAPlantedLink) {
  const Project project;
  CheckOwnPlaces({"recovery copy (<id>.ini)", [&](const std::string& folder, const auto& plant, std::string* error) {
                    std::unique_ptr<RecoveryCopy> copy = RecoveryCopy::Create(folder, error);
                    if (!copy) return false;
                    plant(copy->InfoPath());
                    return copy->Write(project.program, *project.packets, Edition::Full, {"/p.qvl", 1}, error);
                  }});
  CheckOwnPlaces({"MQTT spool", [](const std::string& folder, const auto& plant, std::string* error) {
                    mqtt::Spool spool(folder);
                    mqtt::SpoolEntry entry{"", "result-1", "mqtt://localhost", std::nullopt, "t", "{}"};
                    std::filesystem::create_directories(folder);
                    plant(folder + "/" + mqtt::SpoolFileName(entry.id));
                    return spool.Put(entry, error);
                  }});
}

}  // namespace
}  // namespace iom
