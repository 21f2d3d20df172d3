// The connection socket through a real completion port on loopback: reads, writes, the
// bookkeeping steps, closing, and the completions that must drain before sockets go away.
#include <gtest/gtest.h>
#include <wirekit/read_write_socket.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "recording_session.h"

namespace wirekit_test {
namespace {

using Socket = KAsyncReadWriteSocketBase;

class ReadWriteSocketTest : public AsyncTest {};

// The format must take one string and then one int, in that order. snprintf cuts anything beyond
// 255 characters, so a longer expected line would compare as different.
std::string Format(const char* format, const char* address, int port) {
  char text[256];
  std::snprintf(text, sizeof(text), format, address, port);
  return text;
}

// The buffer class converts both to char* and to unsigned int; the cast selects the conversion, so
// Data yields the storage and Length the size.
char* Data(KBufferImpl& buffer) { return static_cast<char*>(buffer); }
DWORD Length(KBufferImpl& buffer) { return static_cast<unsigned int>(buffer); }

// WSA_FLAG_OVERLAPPED is required for a handle that is to work with a completion port. The tests
// hand the result to Create, and the socket adopts it.
SOCKET Unconnected() { return WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED); }

TEST_F(ReadWriteSocketTest, ReadCompletionReachesHandleReadWithItsBytesAndTheSocketAsKey) {
  OpenSocket& socket = NewSocket();
  SOCKET peer = Connect(socket);
  // The read is pending before the peer sends, so the five bytes arrive as its completion.
  ASSERT_EQ(1, host_.Issued(socket.Read()));
  ASSERT_EQ(5, send(peer, "hello", 5, 0));

  ASSERT_TRUE(session_.WaitFor(1));
  // Deliveries returns a copy taken under the session's lock, so a worker that records something
  // later cannot disturb the checks below.
  const Delivery got = session_.Deliveries()[0];
  EXPECT_EQ(Handler::Read, got.handler);
  EXPECT_EQ(5u, got.bytes);
  EXPECT_EQ(static_cast<const void*>(&socket), got.key);
  EXPECT_EQ(1, got.ok);
  // A delivery holds only the byte count; the text itself has to be looked up in the socket's read
  // buffer.
  EXPECT_EQ("hello", Text(Data(socket.GetBufferToRead()), 5));
  EXPECT_EQ(1u, socket.GetReadOperations());

  const int port = static_cast<int>(socket.GetAddressInfo().Port());
  EXPECT_EQ(Format("KAsyncReadWriteSocketBase::Read [%16s : %5d]...", "127.0.0.1", port),
            application_.Traces().Lines().at(0).text);
  EXPECT_EQ(1, application_.Traces().Lines().at(0).level);
}

TEST_F(ReadWriteSocketTest, ReadOffersTheWholeBufferOrTheRestBehindTheBytesHeld) {
  struct Case {
    DWORD to_read, bytes_read;
    DWORD expected_offset;
  } cases[] = {
      {0, 3, 0},  // no expectation: the whole buffer, whatever is held
      {9, 3, 3},  // an expectation: behind the bytes held
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to_read);
    OpenSocket& socket = NewSocket();
    SOCKET peer = Connect(socket);
    // Deliveries add up over both cases because they share one session, so each case waits for one
    // more than it found: 1 in the first, 2 in the second.
    const size_t before = session_.Deliveries().size();
    socket.GetBytesToRead() = c.to_read;
    socket.SetBytesRead(c.bytes_read);
    // The dots make a wrong offset visible. With 9 expected and 3 held, the two bytes must replace
    // the dots at indexes 3 and 4; with no expectation they replace those at 0 and 1.
    std::memset(Data(socket.GetBufferToRead()), '.', 8);
    ASSERT_EQ(1, host_.Issued(socket.Read()));
    ASSERT_EQ(2, send(peer, "ab", 2, 0));
    ASSERT_TRUE(session_.WaitFor(before + 1));
    EXPECT_EQ("ab", Text(Data(socket.GetBufferToRead()) + c.expected_offset, 2));
  }
}

TEST_F(ReadWriteSocketTest, ReadIsRefusedWhenTheBytesHeldLieBeyondTheBuffer) {
  OpenSocket& socket = NewSocket();
  Connect(socket);
  // The expectation must not be 0, because a read without one offers the whole buffer and ignores
  // the bytes held. With one, a position one past the buffer's length leaves no room, and Read
  // returns before it counts an operation.
  socket.GetBytesToRead() = 1;
  socket.SetBytesRead(Length(socket.GetBufferToRead()) + 1);
  EXPECT_EQ(0, socket.Read());
  EXPECT_EQ(0u, socket.GetReadOperations());
}

TEST_F(ReadWriteSocketTest, FailedCompletionStillReachesHandleReadWithKeyAndError) {
  OpenSocket& socket = NewSocket();
  SOCKET peer = Connect(socket);
  ASSERT_EQ(1, host_.Issued(socket.Read()));
  // Lingering for zero seconds turns closesocket into a hard reset. An ordinary close would end
  // the pending read as a successful one of zero bytes, and the failure path would not be reached.
  linger reset = {1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&reset), sizeof(reset));
  closesocket(peer);
  // The peer is already closed here. Left in the list, its handle value would be closed a second
  // time by TearDown, when it may already belong to something else.
  peers_.clear();

  ASSERT_TRUE(session_.WaitFor(1));
  const Delivery got = session_.Deliveries()[0];
  EXPECT_EQ(Handler::Read, got.handler);
  EXPECT_EQ(0, got.ok);
  EXPECT_EQ(0u, got.bytes);
  EXPECT_NE(0u, got.error);
  EXPECT_EQ(static_cast<const void*>(&socket), got.key);
}

// The flag is 0 for one buffer and 1 for two. A Send without a result of the caller's arrives at
// the plain write handler; one that brings its own arrives at the Ex overload, with that same
// object as its result.
TEST_F(ReadWriteSocketTest, PolyPacketsFlagFollowsTheBufferCountOfTheResultCarryingTheWrite) {
  char a[] = "first", b[] = "second";
  WSABUF buffers[] = {{5, a}, {6, b}};
  // A pending write keeps using its result object and its buffers, so they are declared outside
  // the loop, and each round waits for its delivery before going on.
  KAsyncWriteResultImplEx caller(&session_);
  struct Case {
    DWORD count;
    KAsyncWriteResultImplEx* result;
    Handler handler;
    int poly;
  } cases[] = {
      {1, nullptr, Handler::Write, 0},
      {2, nullptr, Handler::Write, 1},
      {2, &caller, Handler::WriteEx, 1},
  };
  OpenSocket& socket = NewSocket();
  Connect(socket);
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const int issued = c.result != nullptr ? socket.Send(buffers, c.count, c.result) : socket.Send(buffers, c.count);
    ASSERT_EQ(1, host_.Issued(issued));
    // One delivery is expected per case, so the wait counts 1, 2, 3, and back() is the delivery of
    // the write just issued.
    ASSERT_TRUE(session_.WaitFor(++seen));
    const Delivery got = session_.Deliveries().back();
    EXPECT_EQ(c.handler, got.handler);
    EXPECT_EQ(c.poly, got.poly);
    if (c.result != nullptr) {
      EXPECT_EQ(static_cast<KAsyncResultImpl*>(c.result), got.result);
    }
  }
}

TEST_F(ReadWriteSocketTest, SendWithNothingToSendIssuesNothing) {
  OpenSocket& socket = NewSocket();
  Connect(socket);
  // Two entries are announced but the number of bytes to send is still 0, and that alone makes
  // both calls return 1 without a write. A return of 1 from them is therefore no promise that a
  // completion will follow.
  socket.GetBuffersCount() = 2;
  EXPECT_EQ(1, socket.Send());
  EXPECT_EQ(1, socket.SendEx());
  EXPECT_EQ(0u, socket.GetWriteOperations());
  // More entries than the send list holds are refused rather than read past its end.
  socket.GetBytesToSend() = 10;
  // The bytes to send are now non-zero, so the empty case no longer applies and the entry count
  // decides. One entry over the limit gives 0, and no operation is counted.
  socket.GetBuffersCount() = Socket::kDescriptorCount + 1;
  EXPECT_EQ(0, socket.SendEx());
  EXPECT_EQ(0u, socket.GetWriteOperations());
}

TEST_F(ReadWriteSocketTest, FailedWriteCountsTheRequestAndWritesItsErrorLine) {
  OpenSocket& socket = NewSocket();
  // The handle is valid but has no connection, so Create succeeds and the write fails at once
  // instead of through a completion.
  ASSERT_EQ(1, socket.Create(Unconnected(), &session_));
  char data[] = "xyz";
  WSABUF buffer = {3, data};
  socket.GetBytesToSend() = 3;
  EXPECT_EQ(0, socket.Send(&buffer, 1));
  // The code is fetched before another Winsock call can replace the thread's last error; the
  // expected line below must contain the same number.
  const int error = WSAGetLastError();
  EXPECT_NE(0, error);
  // The counter covers requests made, not requests that succeeded, so the failed write still
  // raises it to 1.
  EXPECT_EQ(1u, socket.GetWriteOperations());
  char expected[256];
  std::snprintf(expected, sizeof(expected),
                "KAsyncReadWriteSocketBase::WriteImpl(WSABUF *pBuffers, DWORD dwBufferCount, OVERLAPPED *pResult) "
                "[%16s : %5d] [BufferCount: %4d, BytesToSend: %4d] failed for error: %d!",
                "0.0.0.0", 0, 1, 3, error);
  ASSERT_EQ(1u, application_.Errors().Lines().size());
  EXPECT_EQ(expected, application_.Errors().Lines()[0].text);
}

// The return value is the number of bytes held before the call, which is the offset of the new
// ones. With 2 held and 3 transferred it returns 2, the bytes held become 5 and an expectation of
// 10 drops to 7.
TEST_F(ReadWriteSocketTest, OnReadingBooksTheBytesAndReturnsWhereTheyStart) {
  struct Case {
    DWORD to_read, bytes_read, transferred;
    DWORD returned, read_after, to_read_after;
  } cases[] = {
      {0, 7, 0, 7, 7, 0},   // nothing transferred: only the time moves
      {10, 2, 3, 2, 5, 7},  // an expectation shrinks
      {5, 0, 8, 0, 8, 0},   // more than expected stops the expectation at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transferred);
    OpenSocket& socket = NewSocket();
    socket.GetBytesToRead() = c.to_read;
    socket.SetBytesRead(c.bytes_read);
    // Times are whole seconds, so a booking within the same second gives an equal value; hence the
    // check for not earlier rather than later.
    const long before = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(c.returned, socket.OnReading(c.transferred));
    EXPECT_EQ(c.read_after, socket.GetBytesRead());
    EXPECT_EQ(c.to_read_after, socket.GetBytesToRead());
    EXPECT_GE(socket.GetTimeLastReading(), before);
  }
  // Only the last case's line is compared. It shows the state before the booking, 5 to read and 0
  // held, although the call left 0 and 8.
  char expected[160];
  std::snprintf(expected, sizeof(expected),
                "KAsyncReadWriteSocketBase::OnReading, BytesToRead: 5, BytesRead: 0, Read: 8, AddressInfo: %s:%d",
                "0.0.0.0", 0);
  EXPECT_EQ(expected, application_.Traces().Lines().back().text);
}

// After 4 of 10 bytes the unsent 6 move to the front, so the next send can start at the beginning
// of the buffer again. The count is unsigned, so 15 written against 10 has to stop at 0 instead of
// wrapping round.
TEST_F(ReadWriteSocketTest, OnWritingOfTheSendBufferKeepsOnlyTheUnsentBytes) {
  struct Case {
    DWORD written;
    DWORD to_send_after;
    const char* buffer_after;
  } cases[] = {
      {4, 6, "456789"},
      {10, 0, "0123456789"},  // all written: the buffer is left alone
      {15, 0, "0123456789"},  // more than was to send stops at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    OpenSocket& socket = NewSocket();
    socket.GetBufferToSend().Copy("0123456789", 10);
    socket.GetBytesToSend() = 10;
    const long before = static_cast<long>(std::time(nullptr));
    EXPECT_EQ(0u, socket.OnWriting(c.written));
    EXPECT_EQ(c.to_send_after, socket.GetBytesToSend());
    EXPECT_EQ(c.buffer_after, Text(Data(socket.GetBufferToSend()), Length(socket.GetBufferToSend())));
    EXPECT_GE(socket.GetTimeLastWriting(), before);
  }
  // As with reading, the line reports the values from before the booking: 10 to write, although
  // the count is 0 by now.
  char expected[160];
  std::snprintf(expected, sizeof(expected),
                "KAsyncReadWriteSocketBase::OnWriting, BytesToWrite: 10, BytesWritten: 15, AddressInfo: %s:%d",
                "0.0.0.0", 0);
  EXPECT_EQ(expected, application_.Traces().Lines().back().text);
}

// The list holds three entries of 100 bytes. Writing 150 uses up the first and half of the second,
// leaving two entries of 50 and 100 bytes. Writing 50 drops no entry but shortens the first, and
// writing 300 empties the list.
TEST_F(ReadWriteSocketTest, OnWritingOfAGatherListTrimsItToTheUnsentBytes) {
  struct Case {
    DWORD written;
    DWORD count_after;
    const char* first_after;  // text of the first entry left
  } cases[] = {
      {150, 2, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbBBBBB"},
      {300, 0, nullptr},
      {50, 3, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // The capitals mark the end of the first two entries, so keeping the written half instead of
    // the unsent one would show up in the comparison.
    std::string storage[3] = {std::string(99, 'a') + "A", std::string(95, 'b') + "BBBBB", std::string(100, 'c')};
    OpenSocket& socket = NewSocket();
    for (int i = 0; i < 3; ++i) socket.send_list_[i] = {100, &storage[i][0]};
    socket.GetBuffersCount() = 3;
    socket.GetBytesToSend() = 300;
    socket.OnWriting(c.written);
    ASSERT_EQ(c.count_after, socket.GetBuffersCount());
    EXPECT_EQ(300 - c.written, socket.GetBytesToSend());
    // With no entry left there is nothing to compare, and count_after - 1 below would wrap round.
    if (c.first_after == nullptr) continue;
    // The text is the unsent tail, yet the entry still points to the start of its storage. The
    // tail is therefore moved down inside the caller's memory, and that memory must be writable
    // and must not be reused before the list is sent.
    EXPECT_EQ(c.first_after, Text(socket.send_list_[0].buf, socket.send_list_[0].len));
    // The partly written entry keeps its own storage; the later ones follow it unchanged.
    EXPECT_EQ(socket.send_list_[0].buf, &storage[3 - c.count_after][0]);
    // Whatever was dropped or shortened, the third entry stays last with its full 100 bytes; after
    // 150 written it sits at index 1.
    EXPECT_EQ(&storage[2][0], socket.send_list_[c.count_after - 1].buf);
    EXPECT_EQ(100u, socket.send_list_[c.count_after - 1].len);
  }
}

// Without a handle Close still returns 1 and writes its trace line, but it leaves counts and times
// as they are. Values that were set before Create therefore survive such a call.
TEST_F(ReadWriteSocketTest, CloseOfASocketWithoutHandleWritesItsLineAndResetsNothing) {
  OpenSocket& socket = NewSocket();
  socket.GetBytesToRead() = 5;
  socket.GetBytesToSend() = 6;
  socket.GetReadOperations() = 2;
  // This stamps the connect time, so that the check after Close has a non-zero value to find.
  socket.OnConnected(0);
  EXPECT_EQ(1, socket.Close());
  EXPECT_EQ(5u, socket.GetBytesToRead());
  EXPECT_EQ(6u, socket.GetBytesToSend());
  EXPECT_EQ(2u, socket.GetReadOperations());
  EXPECT_NE(0, socket.GetConnectTime());
  EXPECT_EQ("KAsyncReadWriteSocketBase::Close ...0.0.0.0:0", application_.Traces().Lines().back().text);
}

// A sink may override the variadic Trace and Error as well as the va_list forms; the layer's
// lines must reach the operations that the sink's owner sees.
class VariadicSink : public KLogBase {
 public:
  // The va_list forms only count. A non-zero count means that a line went round the variadic
  // overrides.
  void TraceV(int, const char*, va_list) override { ++bypassed; }
  void ErrorV(const char*, va_list) override { ++bypassed; }
  void Trace(int level, const char* format, ...) override { Keep(level, format); }
  void Error(const char* format, ...) override { Keep(0, format); }
  std::vector<std::string> formats;
  int bypassed = 0;

 private:
  // The format is kept unexpanded behind its level, so a trace at level 1 begins with "1 " and an
  // error line with "0 ". The arguments are not looked at.
  void Keep(int level, const char* format) { formats.push_back(std::to_string(level) + " " + format); }
};

class VariadicApplication : public KApplicationBase {
 public:
  // The raw pointers let a test read the sinks after the lines have been written.
  VariadicApplication() {
    SetTraceSink(traces = new VariadicSink);
    SetErrorSink(errors = new VariadicSink);
  }
  VariadicSink* traces;
  VariadicSink* errors;
};

TEST_F(ReadWriteSocketTest, LinesGoThroughTheSinksVariadicTraceAndError) {
  // The order of declaration matters: the socket is destroyed first, then the session, then the
  // application whose sinks they write to.
  VariadicApplication application;
  KHostedSessionBase session(host_, &application);
  Socket socket(&session);
  ASSERT_EQ(1, socket.Create(Unconnected(), &session));
  char data[] = "x";
  WSABUF buffer = {1, data};
  EXPECT_EQ(0, socket.Send(&buffer, 1));
  EXPECT_EQ(1, socket.Close());

  EXPECT_EQ(0, application.traces->bypassed + application.errors->bypassed);
  // Exactly one trace is expected from the whole sequence, the one written by Close. Create writes
  // none, and the failed Send writes only to the error sink.
  EXPECT_EQ(std::vector<std::string>{"1 %s ...%s:%d"}, application.traces->formats);
  ASSERT_EQ(1u, application.errors->formats.size());
  EXPECT_EQ(0u, application.errors->formats[0].find("0 %s [%16s : %5d] [BufferCount"));
}

TEST_F(ReadWriteSocketTest, CloseResetsTheConnectionAndTheCountsButKeepsTheListAndAddress) {
  OpenSocket& socket = NewSocket();
  SOCKET peer = Connect(socket);
  const unsigned int port = socket.GetAddressInfo().Port();
  socket.GetBufferToSend().Copy("abc", 3);
  socket.GetBytesToSend() = 3;
  socket.GetBytesToRead() = 4;
  socket.SetBytesRead(5);
  socket.GetBuffersCount() = 2;
  socket.GetNeedToWriteOperations() = 7;
  // These two calls stamp the connect and last reading times. OnReading(0) books no bytes, so only
  // its time changes, and the zeros found after Close must come from Close.
  socket.OnConnected(0);
  socket.OnReading(0);

  EXPECT_EQ(1, socket.Close());
  EXPECT_EQ(INVALID_SOCKET, static_cast<SOCKET>(socket.GetSocket()));
  EXPECT_EQ(0u, Length(socket.GetBufferToSend()));
  EXPECT_EQ(0u, socket.GetBytesToSend() + socket.GetBytesToRead() + socket.GetBytesRead());
  EXPECT_EQ(0, socket.GetConnectTime() + socket.GetTimeLastReading() + socket.GetNeedToWriteOperations());
  // The entry count and the peer's address survive, so the address can still be reported once the
  // connection is gone.
  EXPECT_EQ(2u, socket.GetBuffersCount());
  EXPECT_EQ(port, socket.GetAddressInfo().Port());

  // The shutdown before the abortive close may reach the peer first, as an orderly end.
  char byte;
  EXPECT_LE(recv(peer, &byte, 1, 0), 0);
}

// A failing association makes Create return 0 unless the style has bit 0x1000; with it the
// association is still tried, but its failure is ignored. The same bit leaves the entry point
// unloaded even when the transmit option asks for it.
TEST_F(ReadWriteSocketTest, CreateAssociatesTheHandleAndTheStyleBitMakesItAssociateOnly) {
  struct Case {
    const char* name;
    unsigned long style;
    DWORD options;
    bool association_fails;
    int expected;
  } cases[] = {
      {"associated", 0, Socket::kOptionRead, false, 1},
      {"association fails", 0, Socket::kOptionRead, true, 0},
      {"style 0x1000, association fails", 0x1000, Socket::kOptionRead, true, 1},
      {"style 0x1000 skips the entry point", 0x1000, Socket::kOptionTransmit, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session_.fail_association = c.association_fails;
    const int associations = session_.associations;
    OpenSocket& socket = NewSocket(c.options);
    socket.SetStyle(c.style);
    SOCKET handle = Unconnected();
    EXPECT_EQ(c.expected, socket.Create(handle, &session_));
    // The handle belongs to the socket even after Create returned 0, so the caller must not close
    // it as well; Close on the socket does that.
    EXPECT_EQ(handle, static_cast<SOCKET>(socket.GetSocket())) << "the handle stays adopted";
    EXPECT_EQ(associations + 1, session_.associations);
    EXPECT_EQ(nullptr, socket.transmit_file_);
  }
  // The session is shared by the whole test, so the simulated failure is not left switched on.
  session_.fail_association = false;
}

TEST_F(ReadWriteSocketTest, CreateWithTheTransmitOptionLoadsTheEntryPointOrFails) {
  OpenSocket& loaded = NewSocket(Socket::kOptionTransmit);
  EXPECT_EQ(1, loaded.Create(Unconnected(), &session_));
  EXPECT_NE(nullptr, loaded.transmit_file_);

  OpenSocket& closed = NewSocket(Socket::kOptionTransmit);
  // Create returns 0 with the association count unchanged, which shows that a failure to load the
  // entry point ends it before the association.
  const int associations = session_.associations;
  EXPECT_EQ(0, closed.Create(INVALID_SOCKET, &session_));
  EXPECT_EQ(associations, session_.associations);
}

// These sockets never get a handle, so the completion cannot come from the network. The options
// choose its route: reading wins when both are set, writing comes next, and with neither the
// packet arrives bare, carrying just the socket as key.
TEST_F(ReadWriteSocketTest, ForceToCloseArrivesAsAZeroByteCompletionOfTheSocket) {
  struct Case {
    DWORD options;
    Handler handler;
  } cases[] = {
      {Socket::kOptionRead | Socket::kOptionWrite, Handler::Read},
      {Socket::kOptionWrite, Handler::Write},
      {0, Handler::Bare},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    OpenSocket& socket = NewSocket(c.options);
    ASSERT_EQ(1, host_.Issued(socket.ForceToClose(host_.Port())));
    ASSERT_TRUE(session_.WaitFor(++seen));
    const Delivery got = session_.Deliveries().back();
    EXPECT_EQ(c.handler, got.handler);
    EXPECT_EQ(0u, got.bytes);
    EXPECT_EQ(static_cast<const void*>(&socket), got.key);
  }
}

TEST_F(ReadWriteSocketTest, LateCompletionsOfClosedSocketsAreDrainedBeforeTheSocketsGo) {
  // The four writes share this array, so it lives outside the loop and stays in place until the
  // drain has finished.
  char data[64] = {0};
  for (int i = 0; i < 4; ++i) {
    OpenSocket& socket = NewSocket();
    Connect(socket);
    ASSERT_EQ(1, host_.Issued(socket.Read()));
    WSABUF buffer = {sizeof(data), data};
    ASSERT_EQ(1, host_.Issued(socket.Send(&buffer, 1)));
  }
  // Nothing was sent to these sockets, so their reads are still pending, and closing is what makes
  // them complete.
  for (auto& socket : sockets_) socket->Close();
  ASSERT_TRUE(host_.Drain(3000));

  const std::vector<Delivery> deliveries = session_.Deliveries();
  // Four sockets with one read and one write each give eight deliveries, closed or not.
  ASSERT_EQ(8u, deliveries.size());
  int failed_reads = 0;
  for (const Delivery& got : deliveries) {
    bool known = false;
    // The key is a bare pointer to the socket. It may be used here because the sockets are still
    // in the list; freeing them before the drain would leave late completions with dangling keys.
    for (auto& socket : sockets_) known = known || got.key == static_cast<const void*>(socket.get());
    EXPECT_TRUE(known);
    // Only reads are counted as failures, since a small write may well have succeeded before the
    // close.
    if (got.handler == Handler::Read && got.ok == 0) ++failed_reads;
  }
  EXPECT_EQ(4, failed_reads) << "a closed socket's pending read completes with an error";
}

// Neither socket has a TransmitFile entry point: the first was created without the transmit
// option, the second was never created at all. Both calls return 0 and start nothing.
TEST_F(ReadWriteSocketTest, ReuseAndDisconnectAreRefusedWithoutWhatTheyNeed) {
  OpenSocket& plain = NewSocket();
  Connect(plain);
  EXPECT_EQ(0, plain.ReuseSocket());

  KAsyncReadWriteSocketBaseEx reusable(&session_);
  EXPECT_EQ(0, reusable.Disconnect(nullptr)) << "no TransmitFile entry point was loaded";
  EXPECT_EQ(static_cast<KAsyncReadWriteSocketBase*>(&reusable), reusable.GetAcceptResult()->GetClientSocket());
}

TEST_F(ReadWriteSocketTest, ReuseSocketCompletesAsAZeroByteTransmission) {
  // The transmit option makes Create, called by Connect, load the entry point that ReuseSocket
  // depends on.
  OpenSocket& socket = NewSocket(Socket::kOptionRead | Socket::kOptionWrite | Socket::kOptionTransmit);
  Connect(socket);
  ASSERT_EQ(1, host_.Issued(socket.ReuseSocket()));
  ASSERT_TRUE(session_.WaitFor(1));
  const Delivery got = session_.Deliveries()[0];
  EXPECT_EQ(Handler::Transmit, got.handler);
  EXPECT_EQ(0u, got.bytes);
  EXPECT_EQ(static_cast<const void*>(&socket), got.key);
}

TEST_F(ReadWriteSocketTest, LastIoTimeIsTheLaterOfReadingAndWriting) {
  OpenSocket& socket = NewSocket();
  socket.time_last_reading_ = 100;
  socket.time_last_writing_ = 200;
  // This time is the latest of the three and must not count: the answer is 200, the later of 100
  // and 200.
  socket.time_last_transmitting_ = 900;
  EXPECT_EQ(200, socket.GetLastIoTime());
  socket.time_last_reading_ = 300;
  EXPECT_EQ(300, socket.GetLastIoTime());
}

TEST_F(ReadWriteSocketTest, ThrowingSinksNeverEscapeAndNeverTurnFailureIntoSuccess) {
  OpenSocket& socket = NewSocket();
  Connect(socket);
  OpenSocket& unconnected = NewSocket();
  // Both sockets are set up before the sinks start to throw, so the set-up itself is not affected.
  ASSERT_EQ(1, unconnected.Create(Unconnected(), &session_));
  application_.Traces().SetThrowing(true);
  application_.Errors().SetThrowing(true);

  // A throw while the trace line is written makes Read return 0 with no operation counted, so the
  // caller need not expect a completion.
  EXPECT_EQ(0, socket.Read());
  EXPECT_EQ(0u, socket.GetReadOperations());
  EXPECT_EQ(0u, socket.OnReading(3));
  EXPECT_EQ(0u, socket.OnWriting(3));
  char data[] = "x";
  WSABUF buffer = {1, data};
  EXPECT_EQ(0, unconnected.Send(&buffer, 1)) << "the write failed; no completion will come";
  EXPECT_EQ(0, unconnected.AutoPush(&buffer, 1, nullptr));
  EXPECT_EQ(1, socket.Close());
  EXPECT_EQ(INVALID_SOCKET, static_cast<SOCKET>(socket.GetSocket())) << "closed despite the sink";
  // TearDown closes the sockets again, and their lines go to these same sinks, so throwing is
  // switched off first.
  application_.Traces().SetThrowing(false);
  application_.Errors().SetThrowing(false);
}

}  // namespace
}  // namespace wirekit_test
