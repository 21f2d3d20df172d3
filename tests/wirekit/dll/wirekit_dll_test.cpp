// The classes as a server program uses them: through wirekit.dll's import library, deriving
// from them and overriding their hooks across the DLL boundary.
#include <wirekit/server_application.h>
#include <wirekit/tcp_socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A sink that keeps only its latest message and counts its own destruction, which lets the test
// see whether the application deletes the sinks it was given.
class CountingSink : public KLogBase {
 public:
  explicit CountingSink(int* destroyed) : destroyed_(destroyed) {}
  ~CountingSink() override { ++*destroyed_; }
  void TraceV(int, const char* format, va_list values) override { Keep(format, values); }
  void ErrorV(const char* format, va_list values) override { Keep(format, values); }
  std::string line;

 private:
  // Messages longer than 127 characters are cut, since vsnprintf reserves the last byte for the
  // terminating zero.
  void Keep(const char* format, va_list values) {
    char text[128];
    std::vsnprintf(text, sizeof(text), format, values);
    line = text;
  }
  // Points to the test's counter, which has to outlive the sink.
  int* destroyed_;
};

class RouterApp : public KServerApplicationImplBase {
 public:
  // Both sinks share one counter, so it reaches 2 only if the application destroys each of them.
  explicit RouterApp(int* destroyed) {
    SetTraceSink(new CountingSink(destroyed));
    SetErrorSink(new CountingSink(destroyed));
  }
  bool IsRouterService() const override { return true; }
};

// The DLL's Read calls the program's OnReading through the vtable.
class EchoCountingSocket : public KTCPSocketBase {
 public:
  // Counts first and then leaves the decision to the base class, whose result Read gets back
  // unchanged.
  unsigned long OnReading(unsigned long count) override {
    seen += count;
    return KTCPSocketBase::OnReading(count);
  }
  unsigned long seen = 0;
};

TEST(WirekitDllTest, AServerProgramDerivesAnApplicationAndASocket) {
  int destroyed = 0;
  {
    RouterApp app(&destroyed);
    ASSERT_TRUE(app.WinsockInited());
    KServerApplicationImplBase& base = app;
    EXPECT_TRUE(base.IsRouterService());
    base.TraceSink()->Trace(1, "%s %d", "accepted", 3);
    EXPECT_EQ("accepted 3", static_cast<CountingSink*>(base.TraceSink())->line);

    KSocketBase listener;
    ASSERT_EQ(1, listener.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // Port 0 lets the system pick a free port, which GetSockName reads back for the client.
    ASSERT_EQ(0, listener.Bind(0, "127.0.0.1"));
    ASSERT_EQ(0, listener.Listen(1));
    KAddressInfo local;
    ASSERT_EQ(0, listener.GetSockName(local));

    EchoCountingSocket client;
    ASSERT_EQ(1, client.Create(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_EQ(1, client.Connect("127.0.0.1", local.Port()));
    ASSERT_EQ(1, listener.IsReadable(0, 2));
    KSocketBase accepted(accept(listener.GetSocket(), nullptr, nullptr));
    ASSERT_NE(INVALID_SOCKET, accepted.GetSocket());

    KBufferImpl packet(64);
    // Emptied first so that the appended values start at offset 0: four bytes of number and two
    // letters without a terminating zero make 6.
    packet.Resize(0);
    packet + 0x00000006UL + "hi";
    EXPECT_EQ(6, accepted.Send(static_cast<char*>(packet), packet));
    // TCP may deliver the 6 bytes in pieces, so the client reads until all are there, ten times at
    // the most.
    for (int i = 0; i < 10 && client.GetBytesRead() < 6; ++i) ASSERT_EQ(1, client.Read());
    EXPECT_EQ(6u, client.seen);
    const unsigned char expected[] = {6, 0, 0, 0, 'h', 'i'};
    EXPECT_EQ(0, std::memcmp(expected, static_cast<char*>(client.GetBufferToRead()), 6));
  }
  EXPECT_EQ(2, destroyed);
}

}  // namespace
