#include "cli/Cli.h"

#include <ostream>

namespace iom::cli {

int Run(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err, std::istream& in) {
  if (argv.size() == 1 && (argv[0] == "--help" || argv[0] == "-h" || argv[0] == "help")) {
    out << UsageText();
    return kExitOk;
  }
  std::string error;
  std::optional<CliOptions> options = ParseCommandLine(argv, &error);
  if (!options) {
    err << "iomconf-cli: " << error << "\n\n" << UsageText();
    return kExitUsage;
  }
  const std::string& c = options->command;
  if (c == "show" || c == "packets" || c == "resave" || c == "relay") return RunFileCommand(*options, out, err);
  return RunModuleCommand(*options, out, err, in);
}

}  // namespace iom::cli
