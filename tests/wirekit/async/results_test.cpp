// Results, operations and the overlapped socket base: what Complete stores and where it goes,
// and the pending-accept wait of an accept operation.
#include <gtest/gtest.h>
#include <wirekit/async_operations.h>
#include <wirekit/async_socket.h>

#include <functional>
#include <memory>

#include "ends_before_deadline.h"
#include "recording_session.h"
#include "scoped_setting.h"

namespace wirekit_test {
namespace {

struct CompleteCase {
  const char* name;
  // Builds the result on the heap for the given session; the test takes ownership.
  std::function<KAsyncResultImpl*(KAsyncSessionBase*)> make;
  Handler handler;
};

class ResultsTest : public AsyncTest {};

// Each result class must find its own handler by itself, because Complete is called through the
// common base pointer. The cases share one session, so the expected number of deliveries grows by
// one per case.
TEST_F(ResultsTest, CompleteStoresTheOutcomeAndCallsTheHandlerOfItsOwnClass) {
  const CompleteCase cases[] = {
      {"read", [](KAsyncSessionBase* s) { return new KAsyncReadResultImpl(s); }, Handler::Read},
      {"write", [](KAsyncSessionBase* s) { return new KAsyncWriteResultImpl(s); }, Handler::Write},
      {"write ex", [](KAsyncSessionBase* s) { return new KAsyncWriteResultImplEx(s); }, Handler::WriteEx},
      {"auto push", [](KAsyncSessionBase* s) { return new KAutoPushResultImpl(s); }, Handler::AutoPush},
      {"accept", [](KAsyncSessionBase* s) { return new KAsyncAcceptResultImpl(s); }, Handler::Accept},
      {"accept ex", [](KAsyncSessionBase* s) { return new KAsyncAcceptResultImplEx(s); }, Handler::AcceptEx},
      {"transmit", [](KAsyncSessionBase* s) { return new KAsyncTransmitFileResultImpl(s); }, Handler::Transmit},
      {"transmit ex", [](KAsyncSessionBase* s) { return new KAsyncTransmitFileResultImplEx(s); }, Handler::TransmitEx},
      {"disconnect", [](KAsyncSessionBase* s) { return new KAsyncDisconnectResultImpl(s); }, Handler::Disconnect},
  };
  // Only the address matters: it serves as a key that no other object shares.
  const char marker = 0;
  size_t seen = 0;
  for (const CompleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KAsyncResultImpl> result(c.make(&session_));
    EXPECT_EQ(0u, result->error);
    EXPECT_EQ(nullptr, result->key);
    // A failed completion is delivered like any other: interpreting it is the handler's business.
    result->Complete(7, &marker, 0, ERROR_NETNAME_DELETED);
    // Complete runs the handler on this thread, so the delivery is already recorded and no waiting
    // is needed.
    const std::vector<Delivery> deliveries = session_.Deliveries();
    ASSERT_EQ(++seen, deliveries.size());
    const Delivery& got = deliveries.back();
    EXPECT_EQ(c.handler, got.handler);
    EXPECT_EQ(result.get(), got.result);
    EXPECT_EQ(7u, got.bytes);
    EXPECT_EQ(&marker, got.key);
    EXPECT_EQ(0, got.ok);
    EXPECT_EQ(static_cast<DWORD>(ERROR_NETNAME_DELETED), got.error);
  }
}

TEST_F(ResultsTest, SessionsThatDoNotHandleAcceptExOrDisconnectGetZero) {
  KHostedSessionBase plain(host_, &application_);
  KAsyncAcceptResultImplEx accepted(&plain);
  KAsyncDisconnectResultImpl disconnected(&plain);
  // The calls go through the base class, the view from which results reach their session.
  KAsyncSessionBase& base = plain;
  EXPECT_EQ(0, base.HandleAccept(accepted));
  EXPECT_EQ(0, base.HandleDisconnect(disconnected));
  // A completion without key or sockets must pass through a session that does not handle it and
  // leave the getters at null and INVALID_SOCKET.
  accepted.Complete(0, nullptr, 1, 0);
  EXPECT_EQ(nullptr, accepted.GetClientSocket());
  EXPECT_EQ(nullptr, accepted.GetAcceptor());
  EXPECT_EQ(INVALID_SOCKET, accepted.ClientSocket());
}

TEST_F(ResultsTest, AsyncSocketHasNoSynchronousReadAndDuplicatesForAProcess) {
  KAsyncSocketBase none(&session_);
  char byte = 0;
  EXPECT_EQ(-1, none.ReadEx(&byte, 1));
  EXPECT_EQ(-1, none.ReadEx(nullptr, 0));

  WSAPROTOCOL_INFOA info;
  // Without a handle the member form reports 0 and the static form INVALID_SOCKET.
  EXPECT_EQ(0, none.Duplicate(GetCurrentProcessId(), &info));
  EXPECT_EQ(INVALID_SOCKET, KAsyncSocketBase::Duplicate(INVALID_SOCKET, GetCurrentProcessId(), &info));

  KAsyncSocketBase open(&session_);
  open.SetSocket(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  EXPECT_EQ(1, open.Duplicate(GetCurrentProcessId(), &info));
  // On success the static form returns the very handle it was given; what the other process needs
  // is in info.
  EXPECT_EQ(static_cast<SOCKET>(open.GetSocket()),
            KAsyncSocketBase::Duplicate(open.GetSocket(), GetCurrentProcessId(), &info));
}

// Shows the accept operation's own result, as the acceptor that posts into it sees it.
class ProbeAccept : public KAsyncAcceptImpl {
 public:
  using KAsyncAcceptImpl::KAsyncAcceptImpl;
  KAsyncAcceptResultImpl& Own() { return result_; }
};

// No accept was started, so the operation does not treat the client handle as its own to close,
// and the test closes it.
TEST_F(ResultsTest, DestroyingAnIdleAcceptOperationClosesNothing) {
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  {
    ProbeAccept accept(&session_);
    accept.Own().client_socket = client;
  }
  EXPECT_TRUE(IsOpenSocket(client));
  closesocket(client);
}

TEST_F(ResultsTest, DestroyingAPendingAcceptEndsTheRequestInsteadOfWaitingOutTheBound) {
  // A destructor that only waited would take the whole minute.
  ScopedSetting<unsigned long> bound(&wirekit::detail::Settings::acceptPendingWaitMs, 60000);
  unsigned short port = 0;
  SOCKET listener = ListenOnLoopback(port);
  // AcceptEx needs a client socket that is neither bound nor connected.
  SOCKET client = WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
  GUID id = WSAID_ACCEPTEX;
  LPFN_ACCEPTEX accept_ex = nullptr;
  DWORD returned = 0;
  ASSERT_EQ(0, WSAIoctl(listener, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof(id), &accept_ex, sizeof(accept_ex),
                        &returned, nullptr, nullptr));

  // Allocated by hand because the deletion itself is what gets timed.
  auto* accept = new ProbeAccept(&session_);
  KAsyncAcceptResultImpl& own = accept->Own();
  own.client_socket = client;
  own.listen_socket = listener;
  // AcceptEx wants 16 bytes more than the address for each end: 16 for an IPv4 address plus 16
  // makes 32, twice. The array must outlive the request, which writes into it.
  char addresses[2 * 32];
  DWORD received = 0;
  ASSERT_FALSE(accept_ex(listener, client, addresses, 0, 32, 32, &received, &own));
  ASSERT_EQ(WSA_IO_PENDING, WSAGetLastError());
  // The system keeps this status in the OVERLAPPED part while the request is running. It confirms
  // that the destructor meets a pending accept and not a finished one.
  ASSERT_EQ(static_cast<ULONG_PTR>(STATUS_PENDING), own.Internal);

  ASSERT_TRUE(EndsBeforeDeadline([accept] { delete accept; })) << "the request was not ended, only waited for";
  // Unlike the idle case, ending a pending request also closes the client handle. The listener
  // stays open and is left to the test, and own refers to freed memory from here on.
  EXPECT_FALSE(IsOpenSocket(client));
  closesocket(listener);
}

}  // namespace
}  // namespace wirekit_test
