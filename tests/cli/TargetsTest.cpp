// SPDX-License-Identifier: GPL-3.0-or-later
// Which modules a command line or a targets file names, and what is refused before
// anything is sent.
#include "batch/Targets.h"
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempDir.h"

namespace iom::cli {
namespace {

using namespace batch;

using Addresses = std::vector<std::uint8_t>;

// A refused command line comes back as default CliOptions instead of failing here, so a caller
// sees the refusal only in the values it checks next. The test of refusals therefore calls
// ParseCommandLine itself.
CliOptions Parse(const std::vector<std::string>& args, std::string* error = nullptr) {
  std::string why;
  const auto o = ParseCommandLine(args, &why);
  if (error) *error = why;
  return o.value_or(CliOptions{});
}

TEST(Targets, AnAddressListBelongsToTheLinkBeforeIt) {
  // Two links with a list each: 2,5,9 goes to the LAN link and 1 to COM3, because a list attaches
  // to the nearest link on its left.
  const CliOptions o = Parse({"write", "p.qvl", "--lan", "10.0.0.20:8080", "--address", "2,5,9", "--port", "COM3",
                              "--address", "1"});
  const auto links = LinksFromOptions(o);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].kind, LinkKind::Lan);
  EXPECT_EQ(links[0].addresses, (Addresses{2, 5, 9}));
  EXPECT_EQ(links[1].text, "COM3");
  EXPECT_EQ(links[1].addresses, (Addresses{1}));
  EXPECT_TRUE(IsBatch(o));

  // A list before any link is for every link without its own; none means address 1.
  const auto shared = LinksFromOptions(Parse({"clock-get", "--address", "3-4", "--port", "A/x", "--port", "A/y",
                                              "--address", "7"}));
  // A link's own list replaces the shared one and is not added to it: A/y gets 7 alone, not 3, 4
  // and 7.
  EXPECT_EQ(shared[0].addresses, (Addresses{3, 4}));
  EXPECT_EQ(shared[1].addresses, (Addresses{7}));
  EXPECT_EQ(LinksFromOptions(Parse({"clock-get", "--port", "COM1"}))[0].addresses, (Addresses{1}));
}

TEST(Targets, OneModuleKeepsTheSingleCommandLine) {
  // With one link and one address the order of the two options and the = form make no difference,
  // and the values land in port and address, where the single command finds them.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"write", "p.qvl", "--port", "COM3", "--address", "5"},
           {"write", "p.qvl", "--address", "5", "--port", "COM3"},
           {"write", "p.qvl", "--address=5", "--port=COM3"},
       }) {
    const CliOptions o = Parse(args);
    EXPECT_FALSE(IsBatch(o));
    EXPECT_EQ(o.port, "COM3");
    EXPECT_EQ(o.address, 5);
  }
  // No --address counts as one module, so a lone link stays a single command.
  EXPECT_FALSE(IsBatch(Parse({"read", "b.qvl", "--lan", "1.2.3.4:5"})));
  // One module, but asked for a report: a batch of one.
  EXPECT_TRUE(IsBatch(Parse({"write", "p.qvl", "--port", "COM3", "--report", "r.jsonl"})));
  EXPECT_TRUE(IsBatch(Parse({"read", "--output-dir", "d", "--port", "COM3"})));
}

TEST(Targets, CommandLinesThatCannotWorkAreRefused) {
  // Each line is paired with a fragment of its error, so the right rule must refuse it. Position
  // matters for repeated lists: two after COM3 are two lists for one link, while two before any
  // link are the shared list given twice.
  const std::vector<std::pair<std::vector<std::string>, const char*>> bad = {
      {{"write", "p.qvl", "--port", "COM3", "--address", "1", "--address", "2"}, "two --address lists"},
      {{"write", "p.qvl", "--address", "1", "--address", "2"}, "given twice"},
      {{"write", "p.qvl", "--address", "1,1", "--port", "COM3"}, "twice"},
      {{"write", "p.qvl", "--address", "300", "--port", "COM3"}, "0 to 255"},
      {{"write", "p.qvl", "--targets", "t.txt", "--port", "COM3"}, "--targets excludes"},
      {{"read", "b.qvl", "--port", "COM3", "--address", "1,2"}, "--output-dir"},
      {{"read", "b.qvl", "--output-dir", "d", "--port", "COM3"}, "not both"},
      {{"read", "--port", "COM3"}, "takes 1 argument"},
      {{"write", "p.qvl", "--output-dir", "d", "--port", "COM3"}, "read and packets-read"},
      {{"learn", "wireless", "--port", "COM3", "--address", "1,2"}, "one module"},
      {{"show", "p.qvl", "--report", "r"}, "takes no"},
      {{"scan", "--port", "COM3", "--port", "COM4"}, "one link"},
      {{"scan", "--port", "COM3", "--report", "r"}, "scan takes"},
      {{"write", "p.qvl", "--port", "COM3", "--lan", "1.2.3.4:5", "--edition", "serial"}, "no LAN link"},
  };
  for (const auto& [args, why] : bad) {
    // Declared inside the loop so that a message left by the case before cannot satisfy the
    // search.
    std::string error;
    EXPECT_FALSE(ParseCommandLine(args, &error).has_value()) << ::testing::PrintToString(args);
    EXPECT_NE(error.find(why), std::string::npos) << ::testing::PrintToString(args) << ": " << error;
  }
}

TEST(Targets, TargetsFileLinesAndTheirErrors) {
  // One text mixes what editors leave behind: a byte order mark before the first #, CRLF and LF
  // endings, a comment after the values, a blank line, leading spaces and a tab between fields.
  const auto links = ParseTargetsText(
      "\xEF\xBB\xBF# bench 4\r\n"
      "port=COM3 address=1-3   # the first bus\r\n"
      "\r\n"
      "  lan=10.0.0.20:8080\taddress=2,5\n"
      "port=/dev/ttyUSB1\n",
      Edition::Full, nullptr);
  ASSERT_TRUE(links.has_value());
  ASSERT_EQ(links->size(), 3u);
  EXPECT_EQ((*links)[0].text, "COM3");
  EXPECT_EQ((*links)[0].addresses, (Addresses{1, 2, 3}));
  EXPECT_EQ((*links)[0].line, 2);
  EXPECT_EQ((*links)[1].kind, LinkKind::Lan);
  EXPECT_EQ((*links)[1].addresses, (Addresses{2, 5}));
  EXPECT_EQ((*links)[2].addresses, (Addresses{1}));

  const std::vector<std::pair<std::string, const char*>> bad = {
      {"port=COM3\nadress=4 port=COM4\n", "targets:2: 'adress=4' is none of"},
      {"port=COM3 lan=1.2.3.4:5\n", "targets:1: port= and lan= on one line"},
      {"address=3\n", "targets:1: no port= or lan="},
      {"port=COM3 port=COM4\n", "targets:1: port= is given twice"},
      {"port= address=1\n", "targets:1: port= has no value"},
      {"port=COM3 address=1-\n", "targets:1: '1-' is no address"},
      {"port=COM3 address=2,2\n", "targets:1: address 2 is given twice"},
      {"port COM3\n", "targets:1: 'port' is none of"},
      {std::string("port=COM3\n\x01\x02=x\n"), "targets:2: '?" "?=x' holds the control byte 0x01"},
      {"# nothing\n\n", "no port= or lan= line"},
  };
  for (const auto& [text, why] : bad) {
    std::string error;
    EXPECT_FALSE(ParseTargetsText(text, Edition::Full, &error).has_value()) << text;
    EXPECT_NE(error.find(why), std::string::npos) << text << " -> " << error;
  }
  // The edition is checked while parsing, so a LAN line that is well formed is still refused with
  // its line number.
  std::string error;
  EXPECT_FALSE(ParseTargetsText("lan=1.2.3.4:5\n", Edition::SerialOnly, &error).has_value());
  EXPECT_NE(error.find("targets:1: the serial-only edition"), std::string::npos) << error;
}

TEST(Targets, TwoLinksToOneDeviceAreRefused) {
  test::TempDir dir;
  // An empty regular file plays the device. It is reached by two names, COM3 through the port map
  // and by-id through a symlink, so comparing the link texts would miss the clash.
  const std::string device = dir.File("ttyFAKE0");
  test::WriteFileBytes(device, "");
  std::filesystem::create_symlink(device, dir.File("by-id"));
  PortMap map;
  ASSERT_TRUE(map.SetOverride(3, device));
  auto link = [](LinkKind kind, const std::string& text, int line = 0) {
    return LinkSpec{kind, text, {1}, line};
  };

  std::string error;
  // Both names must be resolved before they are compared. The error gives the two source lines and
  // the device they share, so the user can find either entry.
  EXPECT_FALSE(ResolveLinks({link(LinkKind::Serial, "COM3", 2), link(LinkKind::Serial, dir.File("by-id"), 5)}, map,
                            "", &error));
  EXPECT_NE(error.find("line 2 (COM3) and line 5"), std::string::npos) << error;
  EXPECT_NE(error.find("the same device " + device), std::string::npos) << error;
  EXPECT_FALSE(
      ResolveLinks({link(LinkKind::Lan, "10.0.0.1:80"), link(LinkKind::Lan, "10.0.0.1:80")}, map, "", &error));
  EXPECT_FALSE(ResolveLinks({link(LinkKind::Lan, "10.0.0.1")}, map, "", &error));
  EXPECT_NE(error.find("HOST:PORT"), std::string::npos);
  // Only COM3 has an override in the map, so COM99 leads to no device.
  EXPECT_FALSE(ResolveLinks({link(LinkKind::Serial, "COM99")}, map, "", &error)) << "no device for COM99";

  // Links to one host on ports 80 and 81 are different links; a clash needs host and port to be
  // equal.
  const auto fine = ResolveLinks(
      {link(LinkKind::Serial, "COM3"), link(LinkKind::Lan, "10.0.0.1:80"), link(LinkKind::Lan, "10.0.0.1:81")}, map,
      "", &error);
  ASSERT_TRUE(fine.has_value()) << error;
  EXPECT_EQ((*fine)[0].device, device);
  EXPECT_EQ((*fine)[0].portnr, 3);
  EXPECT_EQ((*fine)[2].host, "10.0.0.1");
  EXPECT_EQ((*fine)[2].tcp_port, 81);
}

TEST(Targets, FileNamesComeFromTheTargetAndStayInTheirFolder) {
  // A serial link gives the last part of its path and a LAN link its whole text, with / and :
  // turned into _. Where the result would begin with dots a _ goes in front: /dev/.. gives .. and
  // then _.., so the name cannot climb out of the output folder.
  EXPECT_EQ(TargetFileName({LinkKind::Serial, "COM3", {}, 0}, 2), "COM3-addr2.qvl");
  EXPECT_EQ(TargetFileName({LinkKind::Serial, "/dev/serial/by-id/usb-FTDI_A5-if00", {}, 0}, 7),
            "usb-FTDI_A5-if00-addr7.qvl");
  EXPECT_EQ(TargetFileName({LinkKind::Lan, "10.0.0.20:8080", {}, 0}, 1), "10.0.0.20_8080-addr1.qvl");
  EXPECT_EQ(TargetFileName({LinkKind::Serial, "/dev/..", {}, 0}, 1), "_..-addr1.qvl");
  EXPECT_EQ(TargetFileName({LinkKind::Lan, "../../etc/x:1", {}, 0}, 1), "_.._.._etc_x_1-addr1.qvl");
  // TargetName keeps the link text as it is, colon included, since it is a label and not a file
  // name.
  EXPECT_EQ(TargetName({LinkKind::Lan, "10.0.0.20:8080", {}, 0}, 5), "10.0.0.20:8080 addr 5");
}

}  // namespace
}  // namespace iom::cli
