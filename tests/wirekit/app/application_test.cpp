// Applications: the sinks they own, the Winsock start they balance, and their default hooks.
#include <wirekit/server_application.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Counts destructions and keeps the last formatted line, as a program's sink would write it.
class RecordingSink : public KLogBase {
 public:
  explicit RecordingSink(int* destroyed) : destroyed_(destroyed) {}
  ~RecordingSink() override { ++*destroyed_; }
  void TraceV(int level, const char* format, va_list values) override {
    last_level = level;
    Format(format, values);
  }
  void ErrorV(const char* format, va_list values) override {
    // Marks the line as an error, so a test can tell it from a trace, which stores the level it
    // was given.
    last_level = -1;
    Format(format, values);
  }
  int last_level = 0;
  std::string last_line;

 private:
  void Format(const char* format, va_list values) {
    char line[256];
    // Text beyond 255 characters is cut off, and the line is still terminated.
    std::vsnprintf(line, sizeof(line), format, values);
    last_line = line;
  }
  // The counter belongs to the test and has to outlive the sink. The tests declare it before the
  // application, so it is still there when the application destroys its sinks.
  int* destroyed_;
};

// The using declarations make these inherited members public, so the tests can call them directly.
class ServerApp : public KServerApplicationImplBase {
 public:
  using KApplicationBase::SetErrorSink;
  using KApplicationBase::SetTraceSink;
  using KCommApplicationImpl::IPFromName;
};

TEST(ApplicationTest, DestroysTheSinksItWasGivenEachOnce) {
  struct Case {
    const char* name;
    bool trace, error, shared;
    int destroyed;
  } cases[] = {
      {"none", false, false, false, 0},
      {"trace only", true, false, false, 1},
      {"error only", false, true, false, 1},
      {"both", true, true, false, 2},
      {"one object as both", true, true, true, 1},
  };
  for (const Case& c : cases) {
    int destroyed = 0;
    {
      // The inner block ends the application before the final count is read, since its destructor
      // is what destroys the sinks still installed.
      ServerApp app;
      RecordingSink* trace = c.trace ? new RecordingSink(&destroyed) : nullptr;
      // In the shared case both slots get the same pointer, and the expected count of 1 shows that
      // it is not deleted twice.
      RecordingSink* error = c.shared ? trace : c.error ? new RecordingSink(&destroyed) : nullptr;
      app.SetTraceSink(trace);
      app.SetErrorSink(error);
      EXPECT_EQ(0, destroyed) << c.name;
    }
    EXPECT_EQ(c.destroyed, destroyed) << c.name;
  }
}

TEST(ApplicationTest, ReplacingASinkDestroysTheOldOneUnlessTheOtherSlotHoldsIt) {
  int destroyed = 0;
  ServerApp app;
  RecordingSink* first = new RecordingSink(&destroyed);
  app.SetTraceSink(first);
  app.SetErrorSink(first);
  // The first sink leaves the trace slot but stays alive because the error slot still holds it.
  // Clearing that slot next drops its last holder, which brings the count to 1.
  app.SetTraceSink(new RecordingSink(&destroyed));
  EXPECT_EQ(0, destroyed);  // still the error sink
  app.SetErrorSink(nullptr);
  EXPECT_EQ(1, destroyed);
  // Setting the sink that is already installed must not destroy it, or the slot would be left
  // pointing at a deleted object.
  app.SetTraceSink(app.TraceSink());
  EXPECT_EQ(1, destroyed);
}

TEST(ApplicationTest, VariadicTraceAndErrorReachTheSinkFormatted) {
  int destroyed = 0;
  ServerApp app;
  app.SetTraceSink(new RecordingSink(&destroyed));
  app.SetErrorSink(new RecordingSink(&destroyed));
  // Goes through the base class to show that the sinks set on the derived object are the ones
  // found there.
  KApplicationBase& seen_by_layer = app;

  seen_by_layer.TraceSink()->Trace(8, "%s: socket %d", "Read", 42);
  // The cast holds because the test installed a RecordingSink in this slot itself.
  const RecordingSink* trace = static_cast<RecordingSink*>(seen_by_layer.TraceSink());
  EXPECT_EQ(8, trace->last_level);
  EXPECT_EQ("Read: socket 42", trace->last_line);

  seen_by_layer.ErrorSink()->Error("error %d on %s", 10054, "Write");
  const RecordingSink* error = static_cast<RecordingSink*>(seen_by_layer.ErrorSink());
  EXPECT_EQ(-1, error->last_level);
  EXPECT_EQ("error 10054 on Write", error->last_line);
}

// No other code in this process starts Winsock, so what the application starts is all there is.
TEST(ApplicationTest, StartsWinsockForItsLifetime) {
  {
    ServerApp app;
    ASSERT_TRUE(app.WinsockInited());
    SOCKET probe = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(INVALID_SOCKET, probe);
    closesocket(probe);
  }
  // The application's end has undone its Winsock start, so the same call that worked inside the
  // block now fails for want of initialisation.
  EXPECT_EQ(INVALID_SOCKET, socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  EXPECT_EQ(WSANOTINITIALISED, WSAGetLastError());
}

TEST(ApplicationTest, DefaultHooksAnswerNotHandledAndTouchNothing) {
  ServerApp app;
  KServerApplicationImplBase& server = app;
  EXPECT_FALSE(server.IsRouterService());
  EXPECT_EQ(0u, server.GetMinPacketSize());
  EXPECT_EQ(0, server.Startup());
  EXPECT_EQ(0, server.Shutdown());
  EXPECT_EQ(nullptr, ServerApp::IPFromName("localhost"));
  EXPECT_EQ(nullptr, server.TraceSink());
  EXPECT_EQ(nullptr, server.ErrorSink());

  // Each hook runs while the array is being filled, and the loop below then checks every answer
  // for 0.
  const int answers[] = {
      server.MoveSocketToAcceptor(5, 1),
      server.OnConnectionConnected(nullptr, true),
      server.HandleServiceStatusInfo("status"),
      server.HandleRequest("a", "b", 1),
      server.HandleFileResponse("a", "b", 1),
      server.OnConnectionEstablished("127.0.0.1", 80, 1, 2),
      server.OnConnectionEstablished(1, 2),
      server.OnConnectionClosed(3),
      server.OnHandleLogin("user", "data", 4),
      server.HandleOldRequest("data", 4, 5),
      server.SetTimer(1, 100),
      server.KillTimer(1),
      server.SendSocketToFronter(6),
  };
  for (int answer : answers) EXPECT_EQ(0, answer);

  // Both arguments start with recognisable values, so that a default hook that cleared or replaced
  // them would show up, even though it returns 0.
  char text[] = "kept";
  char* info = text;
  unsigned long size = 99;
  EXPECT_EQ(0, server.GetBestServiceInfo(info, size));
  EXPECT_EQ(text, info);
  EXPECT_EQ(99u, size);
}

}  // namespace
