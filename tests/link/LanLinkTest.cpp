// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/LinkFakes.h"
#include "link/LanLink.h"
#include "platform/EventLoop.h"

namespace iom::test {
namespace {

using namespace std::chrono_literals;

// How long a wait for something that must happen may take before the test calls it a
// hang. Loopback connections and hand-overs take microseconds; only a stalled test
// gets near this.
constexpr auto kHang = 20s;

// A loopback TCP server on a port the system chose.
class LoopbackServer {
 public:
  explicit LoopbackServer(int backlog = 4) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(m_listen, backlog), 0);
    socklen_t size = sizeof addr;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &size);
    m_port = ntohs(addr.sin_port);
  }
  ~LoopbackServer() {
    CloseClient();
    ::close(m_listen);
  }
  int Port() const { return m_port; }
  // Takes the next pending connection (the client connected already).
  void Accept() {
    CloseClient();
    m_client = accept(m_listen, nullptr, nullptr);
    ASSERT_GE(m_client, 0);
  }
  void SendBytes(const Bytes& bytes) {
    ASSERT_EQ(send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Reads exactly n bytes (what the client sent).
  Bytes Receive(std::size_t n) {
    Bytes got(n);
    std::size_t have = 0;
    while (have < n) {
      const ssize_t r = recv(m_client, got.data() + have, n - have, 0);
      if (r <= 0) break;
      have += static_cast<std::size_t>(r);
    }
    got.resize(have);
    return got;
  }
  void CloseClient() {
    if (m_client >= 0) ::close(m_client);
    m_client = -1;
  }

 private:
  int m_listen = -1;
  int m_client = -1;
  int m_port = 0;
};

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = kHang) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The loop, counting what worker threads hand to it.
class CountingInvoker : public UiInvoker {
 public:
  explicit CountingInvoker(EventLoop& loop) : m_loop(loop) {}
  void Post(std::function<void()> fn) override {
    ++posted;
    m_loop.Post(std::move(fn));
  }
  std::atomic<int> posted{0};

 private:
  EventLoop& m_loop;
};

struct LanRig {
  LanRig() : link(Edition::Full), session(host, link), handed(loop), lan(handed) {
    link.SetOnFailure([this](const Outcome& outcome) { ShowOutcome(host.prompter, outcome); });
  }
  FakeHost host;
  ModuleLink link;
  ModuleSession session;
  EventLoop loop;
  CountingInvoker handed;
  LanLink lan;
};

TEST(LanLink, SplitAnswerWithHighBytesIsFramedAsOne) {
  LoopbackServer server;
  LanRig rig;
  rig.link.m_target_address = 0xC8;
  ASSERT_TRUE(rig.session.ConnectLan(rig.lan, "127.0.0.1", server.Port(), kHang));
  server.Accept();
  ASSERT_EQ(rig.host.prompter.shown.size(), 1u);
  EXPECT_EQ(rig.host.prompter.shown[0].text, "建立连接成功");
  EXPECT_EQ(rig.host.prompter.shown[0].caption, "iomconf");
  EXPECT_EQ(rig.link.m_link_mode, kLinkLan);
  EXPECT_EQ(rig.link.m_lan_address, "127.0.0.1");
  EXPECT_EQ(rig.link.m_tcp_port, server.Port());
  EXPECT_EQ(LanLink::RunningReceiveThreads(), 1);

  rig.session.ReadModuleClock();
  EXPECT_EQ(server.Receive(8), BuildRequestFrame(0xC8, 'U', 0));
  const Bytes answer = Response(0xC8, 'U', {0xFF, 0xFF, 0xFF, 0xFF});
  // Foreign bytes first, then the answer in three segments, each sent once the one
  // before has been handled: they arrive as bursts of their own.
  const ResponseAssembler& framing = rig.session.Assembler();
  server.SendBytes({0x01, 0x80});
  ASSERT_TRUE(rig.loop.RunUntil([&] { return !framing.RestartPending(); }, kHang));
  server.SendBytes(Bytes(answer.begin(), answer.begin() + 2));
  ASSERT_TRUE(rig.loop.RunUntil([&] { return framing.Position() == 2; }, kHang));
  server.SendBytes(Bytes(answer.begin() + 2, answer.begin() + 5));
  ASSERT_TRUE(rig.loop.RunUntil([&] { return framing.Position() == 5; }, kHang));
  server.SendBytes(Bytes(answer.begin() + 5, answer.end()));
  ASSERT_TRUE(rig.loop.RunUntil([&] { return rig.session.State() == OperationState::Idle; }, kHang));
  EXPECT_EQ(rig.host.prompter.shown.back().text, "模块的当前时间为：2106年2月7日6时28分15秒，星期日");
}

TEST(LanLink, ReconnectLeavesOneThreadAndCloseJoinsIt) {
  LoopbackServer server;
  LanRig rig;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(rig.session.ConnectLan(rig.lan, "127.0.0.1", server.Port(), kHang));
    server.Accept();
    EXPECT_EQ(LanLink::RunningReceiveThreads(), 1);
  }
  // The new connection is the one in use.
  rig.session.SendQuery(0);
  EXPECT_EQ(server.Receive(8).size(), 8u);
  rig.lan.Close();
  EXPECT_EQ(LanLink::RunningReceiveThreads(), 0);
  EXPECT_FALSE(rig.lan.IsOpen());
}

TEST(LanLink, PeerCloseEndsTheThreadQuietlyAndSendsAreHarmless) {
  LoopbackServer server;
  LanRig rig;
  ASSERT_TRUE(rig.session.ConnectLan(rig.lan, "127.0.0.1", server.Port(), kHang));
  server.Accept();
  server.CloseClient();
  ASSERT_TRUE(WaitFor([&] { return !rig.lan.Receiving(); }));
  EXPECT_EQ(LanLink::RunningReceiveThreads(), 0);
  // Sending on a connection the peer has closed must not raise SIGPIPE. (Over loopback
  // the first send is answered with a reset at once; the later ones fail.)
  for (int i = 0; i < 5; ++i) rig.session.SendQuery(0);
  EXPECT_EQ(rig.host.prompter.shown.size(), 1u);  // only "建立连接成功"
}

TEST(LanLink, CloseWhileAHandoverWaitsDoesNotBlock) {
  LoopbackServer server;
  LanRig rig;
  ASSERT_TRUE(rig.session.ConnectLan(rig.lan, "127.0.0.1", server.Port(), kHang));
  server.Accept();
  rig.session.ReadModuleClock();
  server.SendBytes(Response(1, 'U', {0, 0, 0, 0}));
  // The receive thread has posted the burst and waits; the UI thread closes instead.
  ASSERT_TRUE(WaitFor([&] { return rig.handed.posted > 0; }));
  rig.lan.Close();
  EXPECT_EQ(LanLink::RunningReceiveThreads(), 0);
  // What was queued is dropped, not delivered to the session.
  rig.loop.ProcessPending();
  EXPECT_EQ(rig.session.State(), OperationState::ReadClock);
  EXPECT_EQ(rig.session.FramesDispatched(), 0u);
}

TEST(LanLink, FailedConnectsAreBoundedAndKeepTheLanChoice) {
  LanRig rig;
  std::string error;
  // A name is not looked up; only a dotted IPv4 address is taken.
  EXPECT_FALSE(rig.lan.Connect("localhost", 8080, 500ms, nullptr, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(LanFailureExplanation(rig.lan.LastError(), "localhost", 8080),
            "“localhost”不是有效的 IPv4 地址（例如 192.168.1.200），或端口不在 0 到 65535 之间。");
  EXPECT_FALSE(rig.lan.Connect("127.0.0.1", 70000, 500ms, nullptr, &error));

  // Nobody listening: refused at once.
  int closed_port = 0;
  {
    LoopbackServer gone;
    closed_port = gone.Port();
  }
  EXPECT_FALSE(rig.lan.Connect("127.0.0.1", closed_port, 2000ms, nullptr, &error));
  EXPECT_EQ(LanFailureExplanation(rig.lan.LastError(), "127.0.0.1", closed_port),
            "连接被拒绝：127.0.0.1:" + std::to_string(closed_port) + " 上没有程序接受连接（请检查地址和端口）。");

  // A peer that never answers the handshake: a listener whose accept queue is full
  // drops further connection requests, so the connect can only time out. (A
  // non-routable address would do the same on an open network, but a sandbox may
  // answer every address.)
  LoopbackServer silent(0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(silent.Port()));
    connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(fd);
  }
  // The queue is full once a filler's handshake has completed.
  ASSERT_TRUE(WaitFor([&] {
    for (int fd : fillers) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) != 0) return true;
    }
    return false;
  }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rig.session.ConnectLan(rig.lan, "127.0.0.1", silent.Port(), 300ms, &error));
  const auto took = std::chrono::steady_clock::now() - start;
  // It waited for its own timeout, not for the system's (which retries for minutes).
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, kHang);
  for (int fd : fillers) ::close(fd);
  // The box names the reason, as the serial port's boxes do.
  EXPECT_EQ(rig.host.prompter.shown.back().text,
            "建立连接失败\n连接超时：127.0.0.1:" + std::to_string(silent.Port()) + " 没有回应（模块是否通电、是否在同一网段？）。");
  EXPECT_EQ(rig.host.prompter.shown.back().caption, "iomconf");
  EXPECT_EQ(rig.link.m_link_mode, kLinkLan);
  EXPECT_EQ(LanLink::RunningReceiveThreads(), 0);
  // Frames are then lost without a message.
  const auto boxes = rig.host.prompter.shown.size();
  rig.session.SendQuery(0);
  EXPECT_EQ(rig.host.prompter.shown.size(), boxes);
}

TEST(LanLink, LanBytesAreDroppedWhileTheSerialLinkIsChosen) {
  SessionRig rig;
  const Bytes answer = Response(1, 'U', {0, 0, 0, 0});
  rig.session.ReadModuleClock();
  rig.link.m_link_mode = kLinkSerial;
  rig.session.LanSink()(answer.data(), answer.size(), kLanSource);
  EXPECT_EQ(rig.session.State(), OperationState::ReadClock);
  // The serial port's bytes are taken whichever link is chosen, even from COM1.
  rig.session.OnModuleBytes(answer.data(), answer.size(), 1);
  EXPECT_EQ(rig.session.State(), OperationState::Idle);

  rig.link.m_link_mode = kLinkLan;
  rig.session.ReadModuleClock();
  rig.session.LanSink()(answer.data(), answer.size(), kLanSource);
  EXPECT_EQ(rig.session.State(), OperationState::Idle);

  // The serial-only edition has no LAN link at all.
  SessionRig serial_only(Edition::SerialOnly);
  EventLoop loop;
  LanLink lan(loop);
  EXPECT_FALSE(serial_only.session.ConnectLan(lan, "127.0.0.1", 8080));
  EXPECT_TRUE(serial_only.host.prompter.shown.empty());
  EXPECT_EQ(serial_only.link.Lan(), &serial_only.lan);
}

}  // namespace
}  // namespace iom::test
