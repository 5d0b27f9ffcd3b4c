// SPDX-License-Identifier: GPL-3.0-or-later
// `iomconf-cli station`: a programming station that takes its jobs from a broker.
// It subscribes to PREFIX/STATION/job and PREFIX/all/job, runs one job at a time in
// the order they came, each as the batch command it names (the same code as on the
// command line), and publishes every target's report line. A job is refused, with a
// result that says why, when it cannot be run as sent. A job whose id was done before
// is answered from the record of it (beside the spool), never run again: a message
// that the broker delivers twice programs no module twice.
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "app/AppSettings.h"
#include "app/ProjectFile.h"
#include "batch/BatchReport.h"
#include "cli/Cli.h"
#include "cli/Interrupt.h"
#include "cli/MqttSink.h"
#include "batch/Targets.h"
#include "link/ModuleAddresses.h"
#include "mqtt/Spool.h"
#include "platform/OutputTarget.h"
#include "platform/Sha256.h"

namespace iom::cli {
using namespace batch;
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

// A larger job is refused before it is read: a project file is some kilobytes.
constexpr std::size_t kMaxJobBytes = 1 << 20;
// The longest wait for the first connection; when it runs out, RunStation ends with kExitFailed
// instead of waiting for jobs.
constexpr std::chrono::seconds kConnectWait{10};
// The longest time the station spends at its end on sending results that are still waiting.
constexpr std::chrono::seconds kEndGrace{2};

// Gathers four characters of 6 bits into 24 bits and writes them as three bytes. Line breaks and
// spaces are skipped, and padding may be left out, but any other foreign character gives nullopt.
// An empty text decodes to no bytes, which is not an error.
std::optional<std::string> Base64Decode(const std::string& text) {
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t padding = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else if (c == '\n' || c == '\r' || c == ' ') continue;
    else return std::nullopt;
    if (padding > 0) return std::nullopt;  // data after the padding
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      bytes += static_cast<char>(bits >> 16);
      bytes += static_cast<char>((bits >> 8) & 0xFF);
      bytes += static_cast<char>(bits & 0xFF);
      bits = 0;
      count = 0;
    }
  }
  // One character left over holds only 6 bits, too few for a byte, so the text cannot be whole.
  if (count == 1 || padding > 2) return std::nullopt;
  // Two characters hold 12 bits, of which the low 4 are filler: "QQ==" gives 16 and 16, so bits is
  // 1040, and 1040 >> 4 is 65, the byte "A".
  if (count == 2) bytes += static_cast<char>(bits >> 4);
  // Three characters hold 18 bits, of which the low 2 are filler: "QUI=" gives 16, 20 and 8, so
  // bits is 66824, and the two shifts yield 65 and 66, the bytes "AB".
  if (count == 3) {
    bytes += static_cast<char>(bits >> 10);
    bytes += static_cast<char>((bits >> 2) & 0xFF);
  }
  return bytes;
}

// Keeps a file of the station's own in its folder (made when missing): whole or not at
// all, and never through a link found under its name.
bool KeepFile(const std::filesystem::path& file, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  return WriteOutput(file.string(), bytes, nullptr, OutputLinks::Own);
}

// Runs the jobs that RunStation hands over, one call of Handle at a time on the caller's thread.
// Handle checks a job, Batch or Scan runs it and publishes its results, and Record keeps them
// under the job's id for AnswerFromRecord. The options, publisher and error stream are held by
// reference and must outlive the object.
class Station {
 public:
  Station(const CliOptions& o, std::vector<LinkSpec> links, mqtt::ResultPublisher& publisher, std::ostream& err)
      : m_o(o),
        m_links(std::move(links)),
        m_publisher(publisher),
        m_err(err),
        m_folder(mqtt::DefaultJobRecordFolder() / publisher.Station()) {}

  // Goes from the cheapest check to the dearest, and touches no link until all of them have
  // passed. job_id and operation are filled in as they become known, and the refuse lambda reads
  // them by reference, so a refusal names as much of the job as was understood by then.
  void Handle(const std::string& payload) {
    std::string job_id;
    std::string operation;
    auto refuse = [&](const std::string& why) { Refuse(job_id, operation, payload, why); };
    if (payload.size() > kMaxJobBytes)
      return refuse("the job is too big: " + std::to_string(payload.size()) + " bytes (at most " +
                    std::to_string(kMaxJobBytes) + ")");
    Json job = Json::parse(payload, nullptr, false);
    if (job.is_discarded() || !job.is_object()) return refuse("the job is not a JSON object");
    if (!job.contains("id") || !job["id"].is_string() || job["id"].get<std::string>().empty())
      return refuse("the job has no \"id\" (a string)");
    job_id = job["id"].get<std::string>();
    // Looked up as soon as the id is known, before the rest of the job is checked. A refusal is
    // recorded too, so a corrected job needs a new id: under the old one it gets the old refusal
    // again.
    if (AnswerFromRecord(job_id)) return;
    if (!job.contains("operation") || !job["operation"].is_string())
      return refuse("the job has no \"operation\" (write, compare, read, scan or clock-set)");
    operation = job["operation"].get<std::string>();
    if (operation != "write" && operation != "compare" && operation != "read" && operation != "scan" &&
        operation != "clock-set")
      return refuse("unknown operation " + operation + " (write, compare, read, scan or clock-set)");
    // A copy, so that a job's choice of link and addresses does not carry over to the next job.
    std::vector<LinkSpec> links = m_links;
    if (job.contains("link")) {
      if (!job["link"].is_string()) return refuse("\"link\" is the text of one of the station's links");
      const std::string wanted = job["link"].get<std::string>();
      // Compares the text exactly as the station was given it; another spelling of the same port
      // or host does not match.
      std::erase_if(links, [&](const LinkSpec& l) { return l.text != wanted; });
      if (links.empty()) return refuse("this station has no link " + wanted + " (it has: " + LinkNames() + ")");
    }
    // A job's addresses replace those of every link still chosen. Text goes through
    // ParseAddressList; an array must hold whole numbers from 0 to 255, and a single bad entry
    // drops the entire list, so [1,2,300] is refused rather than run for 1 and 2.
    if (job.contains("addresses")) {
      std::optional<std::vector<std::uint8_t>> list;
      const Json& a = job["addresses"];
      if (a.is_string()) {
        list = ParseAddressList(a.get<std::string>());
      } else if (a.is_array() && !a.empty()) {
        list.emplace();
        for (const Json& n : a) {
          if (!n.is_number_integer() || n.get<int>() < 0 || n.get<int>() > 255) {
            list.reset();
            break;
          }
          list->push_back(static_cast<std::uint8_t>(n.get<int>()));
        }
      }
      if (!list || list->empty()) return refuse("\"addresses\" is a list such as \"1-3,5\" or [1,2,3] (0 to 255)");
      for (LinkSpec& l : links) l.addresses = *list;
    }
    bool verify = m_o.verify;
    if (job.contains("verify")) {
      if (!job["verify"].is_boolean()) return refuse("\"verify\" is true or false");
      verify = job["verify"].get<bool>();
    }
    // The job id comes from the sender, so file names are made from SpoolFileName's form of it,
    // cut to 32 characters, and not from the id itself.
    const std::string work_name = mqtt::SpoolFileName(job_id).substr(0, 32);
    const std::filesystem::path work = m_folder / "work";
    std::string program_file;
    if (operation == "write" || operation == "compare") {
      if (!job.contains("program") || !job["program"].is_string() || !job.contains("program_sha256") ||
          !job["program_sha256"].is_string())
        return refuse(operation + " needs \"program\" (the project file, base64) and \"program_sha256\"");
      const auto bytes = Base64Decode(job["program"].get<std::string>());
      if (!bytes) return refuse("\"program\" is not base64");
      const std::string sha = Sha256Hex(*bytes);
      // Compared as text, so the job has to write the digest just as Sha256Hex does. The hash is
      // taken over the decoded bytes, not over the base64 text.
      if (sha != job["program_sha256"].get<std::string>())
        return refuse("the program's SHA-256 is " + sha + ", not the " + job["program_sha256"].get<std::string>() +
                      " the job names");
      program_file = (work / (work_name + ".qvl")).string();
      if (!KeepFile(program_file, *bytes)) return refuse("cannot keep the program in " + program_file);
      // A trial read: program and packets are thrown away and only read.ok counts. It turns down a
      // file that does not parse before the station goes busy; the batch itself is given the path.
      InstructionList program;
      PacketTable packets;
      const ProjectReadResult read =
          ReadProject(program_file, PlaceMode::Replace, -1, program, packets, m_o.edition, nullptr);
      if (!read.ok) return refuse("the program does not read: " + read.error);
    }
    // Set only after the checks, so a job refused above leaves the status as it was. The sink made
    // in Batch does not start the publisher, which is why busy and online are both set here.
    m_publisher.SetStatus(mqtt::kStatusBusy);
    m_err << "iomconf-cli: job " << job_id << ": " << operation << '\n';
    std::vector<std::string> results = operation == "scan" ? Scan(job_id, links, &operation)
                                                           : Batch(job_id, operation, links, program_file, verify, work);
    // Empty means that Batch or Scan has refused the job, and Refuse has already written the
    // record.
    if (!results.empty()) Record(job_id, results);
    m_publisher.SetStatus(mqtt::kStatusOnline);
  }

 private:
  std::string LinkNames() const {
    std::string names;
    for (const LinkSpec& l : m_links) names += (names.empty() ? "" : ", ") + l.text;
    return names;
  }

  std::filesystem::path RecordFile(const std::string& job_id) const {
    return m_folder / "done" / mqtt::SpoolFileName(job_id);
  }

  // Returns false when there is no record or it is not a JSON array, and Handle then treats the
  // job as new. Otherwise each stored line is published again under the id it carries, so a
  // receiver can match it to the first sending.
  bool AnswerFromRecord(const std::string& job_id) {
    std::ifstream in(RecordFile(job_id), std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    const Json record = Json::parse(text.str(), nullptr, false);
    if (!record.is_array()) return false;
    m_err << "iomconf-cli: job " << job_id << " was done before: answered from its record\n";
    for (const Json& line : record) {
      const Json j = Json::parse(line.get<std::string>(), nullptr, false);
      if (j.is_object() && j.contains("id")) m_publisher.Result(j["id"].get<std::string>(), line.get<std::string>());
    }
    return true;
  }

  // Stores each result as a string inside the array, not as a nested object, so that
  // AnswerFromRecord sends the same text again.
  void Record(const std::string& job_id, const std::vector<std::string>& results) {
    Json record = Json::array();
    for (const std::string& r : results) record.push_back(r);
    if (!KeepFile(RecordFile(job_id), record.dump() + "\n"))
      m_err << "iomconf-cli: cannot keep the record of job " << job_id << " in " << RecordFile(job_id).string()
            << '\n';
  }

  void Refuse(const std::string& job_id, const std::string& operation, const std::string& payload,
              const std::string& why) {
    // A job without a usable id gets one from its payload: "job-" and the first 16 hex digits of
    // its hash, so the same bad message is refused under the same id each time. Nothing is
    // recorded for it, as there is no job id to look it up by. Callers that pass a job id may
    // leave the payload empty.
    const std::string batch = job_id.empty() ? "job-" + Sha256Hex(payload).substr(0, 16) : job_id;
    Json j;
    j["id"] = ResultId(m_publisher.Station(), batch, "job");
    j["time"] = batch::IsoUtc(std::chrono::system_clock::now());
    j["host"] = batch::HostName();
    j["batch"] = batch;
    j["operation"] = operation.empty() ? Json() : Json(operation);
    j["result"] = "refused";
    j["exit_status"] = kExitUsage;
    j["error"] = why;
    m_err << "iomconf-cli: job " << batch << " refused: " << why << '\n';
    m_publisher.Result(j["id"].get<std::string>(), j.dump());
    if (!job_id.empty()) Record(job_id, {j.dump()});
  }

  // Runs the job through RunBatch by writing its links to a targets file, one line for each: a
  // serial link 3 with addresses 1, 2 and 5 becomes "port=3 address=1,2,5". Returns the published
  // lines for the record, or an empty list when the job was refused here.
  std::vector<std::string> Batch(const std::string& job_id, const std::string& operation,
                                 const std::vector<LinkSpec>& links, const std::string& program_file, bool verify,
                                 const std::filesystem::path& work) {
    std::string targets;
    for (const LinkSpec& l : links) {
      targets += l.kind == LinkKind::Lan ? "lan=" : "port=";
      targets += l.text + " address=";
      for (std::size_t i = 0; i < l.addresses.size(); ++i)
        targets += (i == 0 ? "" : ",") + std::to_string(l.addresses[i]);
      targets += '\n';
    }
    const std::string work_name = mqtt::SpoolFileName(job_id).substr(0, 32);
    const std::filesystem::path targets_file = work / (work_name + ".targets");
    if (!KeepFile(targets_file, targets)) {
      Refuse(job_id, operation, "", "cannot write " + targets_file.string());
      return {};
    }
    // Starts from the station's own options, then clears or sets what belongs to the job. Links
    // and addresses are emptied because the targets file now names them.
    CliOptions o = m_o;
    o.command = operation;
    o.args.clear();
    if (!program_file.empty()) o.args.push_back(program_file);
    o.links.clear();
    o.addresses.reset();
    o.targets_file = targets_file.string();
    o.batch_id = job_id;
    // Nobody sits at the station to confirm anything: the input stream given to RunBatch below is
    // empty.
    o.yes = true;
    o.verify = verify;
    o.json = false;
    o.output_dir.reset();
    if (operation == "read") {
      // Each job id gets a folder of its own for what is read, apart from the work folder.
      o.output_dir = (m_folder / "read" / work_name).string();
      o.force = true;
    }
    MqttSink sink(m_publisher, job_id, false, m_err);
    std::ostringstream table, err;
    std::istringstream no_input;
    RunBatch(o, table, err, no_input, &sink);
    m_err << err.str();
    // Whether the batch ran is judged by the lines it published, not by its exit status: a batch
    // in which some targets failed still has results to record. With no line at all, its error
    // text becomes the reason for a refusal, so the sender gets an answer either way.
    if (sink.Published().empty()) {
      std::string why = err.str();
      while (!why.empty() && why.back() == '\n') why.pop_back();
      // The prefix is 13 characters long; it is cut because Refuse puts its own in front when it
      // writes the error.
      if (why.rfind("iomconf-cli: ", 0) == 0) why = why.substr(13);
      Refuse(job_id, operation, "", why.empty() ? "the job ran no target" : why);
      return {};
    }
    // Reached only when results were published; after a refusal the work files stay in the folder.
    std::filesystem::remove(targets_file);
    if (!program_file.empty()) std::filesystem::remove(program_file);
    return sink.Published();
  }

  // Runs the scan command in this process and folds its rows into one result for the whole link,
  // where Batch publishes one for each target. The id therefore ends in the link's text in place
  // of a target's name.
  std::vector<std::string> Scan(const std::string& job_id, const std::vector<LinkSpec>& links, std::string* operation) {
    if (links.size() != 1) {
      Refuse(job_id, *operation, "", "scan takes one link: name it in \"link\" (" + LinkNames() + ")");
      return {};
    }
    CliOptions o = m_o;
    o.command = "scan";
    o.targets_file.reset();
    o.links = {LinkArg{links[0].kind, links[0].text, links[0].addresses}};
    o.addresses.reset();
    // The rows have to be JSON, since they are parsed again below; the plain table would leave the
    // list of modules empty.
    o.json = true;
    std::ostringstream rows, err;
    const auto started = std::chrono::system_clock::now();
    const int status = RunScan(o, rows, err);
    m_err << err.str();
    Json modules = Json::array();
    std::istringstream in(rows.str());
    for (std::string line; std::getline(in, line);) {
      const Json row = Json::parse(line, nullptr, false);
      if (row.is_object()) modules.push_back(row);
    }
    Json j;
    j["id"] = ResultId(m_publisher.Station(), job_id, links[0].text);
    j["time"] = batch::IsoUtc(started);
    j["host"] = batch::HostName();
    j["batch"] = job_id;
    j["operation"] = "scan";
    // The double braces make an object, {"name": ...}: nlohmann reads a list of pairs that begin
    // with a string as keys and values.
    j["target"] = {{"name", links[0].text}};
    // No answer is kept apart from failed: the scan ran to its end but found no module. Every
    // other status counts as failed.
    j["result"] = status == kExitOk ? "ok" : status == kExitNoAnswer ? "no answer" : "failed";
    j["exit_status"] = status;
    j["modules"] = modules;
    j["error"] = nullptr;
    m_publisher.Result(j["id"].get<std::string>(), j.dump());
    return {j.dump()};
  }

  const CliOptions& m_o;
  std::vector<LinkSpec> m_links;
  mqtt::ResultPublisher& m_publisher;
  std::ostream& m_err;
  std::filesystem::path m_folder;
};

}  // namespace

// Checks the options, connects, and then runs jobs on this thread until it is interrupted. Wrong
// options end it with kExitUsage before any connection is tried, and a broker that cannot be
// reached ends it with kExitFailed.
int RunStation(const CliOptions& o, std::ostream&, std::ostream& err) {
  auto fail = [&err](int status, const std::string& why) {
    err << "iomconf-cli: " << why << '\n';
    return status;
  };
  std::string why;
  const auto links = LinksGiven(o, &why);
  if (!links) return fail(kExitUsage, why);
  // The resolved links are not kept; the call makes a link that cannot be resolved show at the
  // start and not with the first job.
  if (!ResolveLinks(*links, LoadPortMap(o.settings_path), o.settings_path, &why)) return fail(kExitUsage, why);
  const std::string station = StationName(o);
  auto client = MqttOptions(o, "iomconf-station-" + station, &why);
  if (!client) return fail(kExitUsage, why);
  client->clean_session = false;  // jobs sent while the station is away wait for it
  mqtt::ResultPublisher publisher(*client, station, mqtt::DefaultSpoolFolder());
  publisher.warn = [&err](const std::string& text) { err << "iomconf-cli: " << text << '\n'; };
  std::mutex mutex;
  std::condition_variable arrived;
  std::deque<std::string> jobs;
  // Only queues the payload, so the client is not held up while a job runs. The handler and both
  // subscriptions are in place before Start, because jobs that waited at the broker can arrive as
  // soon as the connection stands.
  publisher.on_message = [&](const std::string&, const std::string& payload, bool) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(payload);
    }
    arrived.notify_one();
  };
  const std::string own = client->url.Topic(station, "job"), all = client->url.Topic(mqtt::kAllStations, "job");
  publisher.Client().Subscribe(own, 1);
  publisher.Client().Subscribe(all, 1);
  InterruptGuard interrupt;
  if (!publisher.Start(mqtt::kStatusOnline, &why)) return fail(kExitUsage, why);
  if (!publisher.Client().WaitConnected(Clock::now() + kConnectWait)) {
    const std::string refusal = publisher.Client().Refusal();
    return fail(kExitFailed, "cannot reach " + client->url.Text() + ": " + (refusal.empty() ? "no answer" : refusal));
  }
  err << "iomconf-cli: station " << station << " takes jobs from " << own << " and " << all << '\n';
  Station runner(o, *links, publisher, err);
  // The wait ends after 100 ms even without a job, so an interrupt is noticed soon when the
  // station is idle. During a job this loop looks at it only after Handle has returned.
  while (!InterruptGuard::Requested()) {
    std::string job;
    {
      // The lock is held just long enough to take one job out; were it kept during Handle,
      // on_message would block until the job had ended.
      std::unique_lock lock(mutex);
      arrived.wait_for(lock, std::chrono::milliseconds(100), [&] { return !jobs.empty(); });
      if (jobs.empty()) continue;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    runner.Handle(job);
  }
  // Flush comes before Stop, so that the last results get their chance to go out while the
  // publisher still runs.
  publisher.Flush(Clock::now() + kEndGrace);
  publisher.Stop(mqtt::kStatusOffline);
  err << "iomconf-cli: station " << station << " stopped\n";
  return kExitOk;
}

}  // namespace iom::cli
