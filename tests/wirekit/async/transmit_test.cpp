// File transmission: the transmit buffers as a value, and head + file slice + tail sent through
// a real completion port on loopback, whole and continued after cut-short completions.
#include <gtest/gtest.h>
#include <wirekit/read_write_socket.h>
#include <wirekit/transmit_buffers.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "recording_session.h"

namespace wirekit_test {
namespace {

using Socket = KAsyncReadWriteSocketBase;

std::string Bytes(const char* data, DWORD length) { return std::string(data, length); }

// The setter form of LengthToSend hands back the length it replaces: a new object answers 0 to the
// 5, and the 5 to the 7.
TEST(TransmitBuffersTest, LayoutIsTheTransmitFileRecordAndLengthToSendReturnsTheOldValue) {
  KTransmitBuffers buffers;
  EXPECT_EQ(0u, buffers.LengthToSend(5));
  EXPECT_EQ(5u, buffers.LengthToSend(7));
  ASSERT_EQ(1, buffers.SetHead("head", 4));
  ASSERT_EQ(1, buffers.SetTail("tail!", 5));
  // Head and tail are compared by address, not by text: the record must point into the storage of
  // the buffers themselves, since this is what the system call reads from.
  const TRANSMIT_FILE_BUFFERS* record = buffers.Record();
  EXPECT_EQ(static_cast<const void*>(buffers.GetHead()), record->Head);
  EXPECT_EQ(4u, record->HeadLength);
  EXPECT_EQ(static_cast<const void*>(buffers.GetTail()), record->Tail);
  EXPECT_EQ(5u, record->TailLength);
}

TEST(TransmitBuffersTest, AssignmentCopiesIntoTheTargetsOwnStorage) {
  KTransmitBuffers source;
  source.SetHead("first head", 10);
  source.SetTail("a tail", 6);
  source.SetPathName("C:\\data\\file.bin");
  source.LengthToSend(123);
  KTransmitBuffers target;
  target.SetTail("xy", 2);  // shorter storage than the source's tail: it must grow
  target = source;
  // The new texts have the same lengths as the old ones, so if target shared storage with source,
  // only the changed bytes checked below would give it away.
  source.SetHead("other head", 10);
  source.SetTail("b tail", 6);

  EXPECT_EQ("first head", Bytes(target.GetHead(), target.GetHeadLength()));
  EXPECT_EQ("a tail", Bytes(target.GetTail(), target.GetTailLength()));
  EXPECT_STREQ("C:\\data\\file.bin", target.GetPathName());
  EXPECT_EQ(123u, target.LengthToSend());
  EXPECT_NE(source.GetHead(), target.GetHead());
  EXPECT_NE(source.GetTail(), target.GetTail());
}

TEST(TransmitBuffersTest, WhatDoesNotFitIsRefusedAndALongerTailGetsLargerStorage) {
  KTransmitBuffers buffers;
  const std::string head(KTransmitBuffers::kHeadSize, 'h');
  EXPECT_EQ(1, buffers.SetHead(head.data(), KTransmitBuffers::kHeadSize));
  // One byte over the limit is refused as a whole, not cut to fit, and the head set before stays
  // in place with its length.
  EXPECT_EQ(0, buffers.SetHead(head.data(), KTransmitBuffers::kHeadSize + 1));
  EXPECT_EQ(static_cast<DWORD>(KTransmitBuffers::kHeadSize), buffers.GetHeadLength());

  // kPathSize counts the terminating zero, so the longest path that fits has kPathSize - 1
  // characters. The longer path and the null pointer are both refused, and neither disturbs the
  // stored one.
  const std::string longest(KTransmitBuffers::kPathSize - 1, 'p');
  EXPECT_EQ(1, buffers.SetPathName(longest.c_str()));
  EXPECT_EQ(0, buffers.SetPathName((longest + "q").c_str()));
  EXPECT_EQ(0, buffers.SetPathName(nullptr));
  EXPECT_EQ(longest, buffers.GetPathName());

  // The tail goes from 10 bytes to 5003 and back to 5. The last step checks that the length
  // follows the new tail and not the larger storage left by the one before.
  const std::string tails[] = {"0123456789", std::string(5000, 't') + "end", "short"};
  for (const std::string& tail : tails) {
    ASSERT_EQ(1, buffers.SetTail(tail.data(), static_cast<DWORD>(tail.size())));
    EXPECT_EQ(tail, Bytes(buffers.GetTail(), buffers.GetTailLength()));
  }
}

// Consume moves the buffers past the bytes sent, part by part; a cut at a part's end counts as
// inside the file part, and what lies beyond everything leaves nothing.
TEST(TransmitBuffersTest, ConsumeDropsTheSentBytesOfHeadFilePartAndTail) {
  // All cases start from a 4-byte head, 10 file bytes and a 4-byte tail, 18 in total. With 9 sent,
  // 4 are head and 5 are file, so 5 remain of the length. With 15 sent, head and file part are
  // through and one tail byte is gone, which leaves "ail".
  struct Case {
    DWORD sent;
    KTransmitBuffers::Part cut;
    const char* head;
    DWORD length, file_bytes;
    const char* tail;
  } cases[] = {
      {0, KTransmitBuffers::kCutInHead, "head", 10, 0, "tail"}, {3, KTransmitBuffers::kCutInHead, "d", 10, 0, "tail"},
      {4, KTransmitBuffers::kCutInFile, "", 10, 0, "tail"},     {9, KTransmitBuffers::kCutInFile, "", 5, 5, "tail"},
      {14, KTransmitBuffers::kCutInFile, "", 0, 10, "tail"},    {15, KTransmitBuffers::kCutInTail, "", 0, 10, "ail"},
      {40, KTransmitBuffers::kCutInTail, "", 0, 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    KTransmitBuffers buffers;
    buffers.SetHead("head", 4);
    buffers.SetTail("tail", 4);
    buffers.LengthToSend(10);
    // No case expects 99, so Consume has to write the count itself, also when no file bytes were
    // sent.
    DWORD file_bytes = 99;
    EXPECT_EQ(c.cut, buffers.Consume(c.sent, &file_bytes));
    EXPECT_EQ(c.head, Bytes(buffers.GetHead(), buffers.GetHeadLength()));
    EXPECT_EQ(c.length, buffers.LengthToSend());
    EXPECT_EQ(c.file_bytes, file_bytes);
    EXPECT_EQ(c.tail, Bytes(buffers.GetTail(), buffers.GetTailLength()));
  }
}

// The request: a 100-byte head, 1000 bytes of a 1500-byte file from offset 200, a 50-byte tail.
class TransmitTest : public AsyncTest {
 protected:
  // The slice covers file bytes 200 to 1199, with 200 bytes before it and 300 after it. A wrong
  // offset or length therefore picks up real file bytes and shows in the comparison instead of
  // running into the end of the file.
  enum : DWORD { kHead = 100, kFileSize = 1500, kOffset = 200, kSlice = 1000, kTail = 50 };

  void SetUp() override {
    char name[MAX_PATH];
    // With 0 as the unique number the system chooses an unused name and creates the file. The path
    // is stored right after that, so TearDown can delete the file even if a later step here fails.
    ASSERT_NE(0u, GetTempFileNameA(".", "wkt", 0, name));
    path_ = name;
    // 7 and 26 share no factor, so the letters repeat only after 26 bytes, and a slice shifted by
    // less than that differs from the expected text.
    for (DWORD i = 0; i < kFileSize; ++i) content_ += static_cast<char>('a' + (i * 7) % 26);
    FILE* out = std::fopen(name, "wb");
    ASSERT_NE(nullptr, out);
    std::fwrite(content_.data(), 1, content_.size(), out);
    std::fclose(out);
    // Opened only after fclose has flushed the content, and without delete sharing, so the file
    // cannot be deleted while this handle is open.
    file_ = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file_);
    for (DWORD i = 0; i < kHead; ++i) head_ += static_cast<char>('0' + i % 10);
    // 47 times T and then END make the 50 bytes. The distinct ending shows whether the tail was
    // sent from the right position.
    tail_ = std::string(kTail - 3, 'T') + "END";
    buffers_.SetHead(head_.data(), kHead);
    buffers_.SetTail(tail_.data(), kTail);
  }
  // The handle has to be closed before DeleteFileA, which would fail on the open file. A test that
  // gives the handle away sets file_ to INVALID_HANDLE_VALUE so that it is not closed twice.
  void TearDown() override {
    AsyncTest::TearDown();
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    DeleteFileA(path_.c_str());
  }

  std::string Expected() const { return head_ + content_.substr(kOffset, kSlice) + tail_; }

  // Returns the peer's end of the connection and passes the transmitting socket back through the
  // reference. The receive timeout makes a recv on the peer give up after 3 seconds, so missing
  // bytes fail a test instead of hanging it.
  SOCKET ConnectTransmitting(OpenSocket*& socket) {
    socket = &NewSocket(Socket::kOptionRead | Socket::kOptionWrite | Socket::kOptionTransmit);
    SOCKET peer = Connect(*socket);
    DWORD timeout = 3000;
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
    return peer;
  }

  // Issues the whole request and waits for its completion; returns the result that carried it.
  KAsyncTransmitFileResultImpl* TransmitWhole(OpenSocket& socket) {
    // Transmit does not get the total as an argument. The caller books it on the socket first,
    // here 100 + 1000 + 50 = 1150.
    socket.GetBytesToSend() = kHead + kSlice + kTail;
    EXPECT_EQ(1, host_.Issued(socket.Transmit(file_, &buffers_, kSlice, kOffset)));
    return Completed(Handler::Transmit);
  }

  // Takes the deliveries strictly in order: the third call waits until three have arrived and
  // reads index 2. It must be called once for each completion, because a skipped one would make
  // the next call return the older result. The cast is unchecked, so it fits only transmit
  // completions. Constness is removed because the tests change the byte count and pass the result
  // on to ContinueToTransmit.
  KAsyncTransmitFileResultImpl* Completed(Handler expected) {
    EXPECT_TRUE(session_.WaitFor(++seen_));
    const Delivery got = session_.Deliveries().at(seen_ - 1);
    EXPECT_EQ(expected, got.handler);
    return const_cast<KAsyncTransmitFileResultImpl*>(static_cast<const KAsyncTransmitFileResultImpl*>(got.result));
  }

  std::string path_;
  std::string content_, head_, tail_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  // The loops below send these same buffers again for each case, so taking up a cut-short request
  // must not shorten them. That is why the tests look at the result's own buffers for what is
  // left.
  KTransmitBuffers buffers_;
  // Number of deliveries already taken by Completed.
  size_t seen_ = 0;
};

TEST_F(TransmitTest, WholeTransmissionArrivesByteExactAndIsBookedOnce) {
  OpenSocket* socket = nullptr;
  SOCKET peer = ConnectTransmitting(socket);
  // Taken in whole seconds before the request, so the time booked on the socket can be equal to it
  // but not smaller.
  const long before = static_cast<long>(std::time(nullptr));
  KAsyncTransmitFileResultImpl* result = TransmitWhole(*socket);
  ASSERT_NE(nullptr, result);
  EXPECT_EQ(Expected(), ReceiveExactly(peer, Expected().size()));
  EXPECT_EQ(static_cast<DWORD>(kHead + kSlice + kTail), result->bytes);
  EXPECT_EQ(static_cast<DWORD>(kHead + kSlice + kTail), result->total_length);
  EXPECT_EQ(file_, result->GetFile());
  EXPECT_EQ(static_cast<DWORD>(kSlice), buffers_.LengthToSend()) << "the caller's buffers carry the length";

  // The result reports all 1150 bytes, so there is nothing to send again. This call only books the
  // transmission: the count goes to 0, the time is noted and the trace line is written.
  EXPECT_EQ(1, socket->ContinueToTransmit(*result));
  EXPECT_EQ(0u, socket->GetBytesToSend());
  EXPECT_GE(socket->GetTimeLastTrasnmiting(), before);
  // The text is compared character by character, odd spellings included. BytesToSend still reads
  // 1150, so the line has to be written with the count from before it is cleared.
  EXPECT_EQ(
      "KAsyncReadWriteSocketBase::OnTransmitting(DWORD dwBytesTransferred), BytesTransmited : 1150, "
      "BytesToSend: 1150",
      application_.Traces().Lines().back().text);
}

// A completion that reports fewer bytes than the request had is taken up where it stopped:
// the rest, and nothing else, reaches the peer. The byte counts are set by hand on a completed
// request, as a short completion would report them.
TEST_F(TransmitTest, CutShortTransmissionSendsExactlyTheRest) {
  // Expected state after 1150 bytes are cut at `sent`. For 600, the head takes 100 and the file
  // part 500, so the offset moves from 200 to 700, 500 file bytes and the whole tail remain, and
  // the total is 550.
  struct Case {
    DWORD sent;
    DWORD head_after, offset_after, length_after, tail_after, total_after;
  } cases[] = {
      {60, 40, kOffset, kSlice, kTail, 1090},     // inside the head
      {600, 0, kOffset + 500, 500, kTail, 550},   // inside the file part
      {1100, 0, kOffset + kSlice, 0, kTail, 50},  // file part through, tail untouched
      {1120, 0, 0, 0, 30, 0},                     // inside the tail: the total goes to 0
  };
  OpenSocket* socket = nullptr;
  SOCKET peer = ConnectTransmitting(socket);
  const std::string whole = Expected();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    KAsyncTransmitFileResultImpl* result = TransmitWhole(*socket);
    ASSERT_NE(nullptr, result);
    // The peer is emptied before the byte count is changed, so whatever it receives later comes
    // from the continued request.
    ASSERT_EQ(whole, ReceiveExactly(peer, whole.size()));

    result->bytes = c.sent;
    const size_t traces = application_.Traces().Lines().size();
    ASSERT_EQ(1, host_.Issued(socket->ContinueToTransmit(*result)));
    EXPECT_EQ(traces, application_.Traces().Lines().size()) << "a cut-short completion books nothing";
    const DWORD rest = static_cast<DWORD>(whole.size()) - c.sent;
    EXPECT_EQ(rest, socket->GetBytesToSend());
    EXPECT_EQ(c.total_after, result->total_length);
    const KTransmitBuffers& left = *result->buffers;
    EXPECT_EQ(c.head_after, left.GetHeadLength());
    EXPECT_EQ(c.offset_after, result->Offset);
    EXPECT_EQ(c.length_after, left.LengthToSend());
    EXPECT_EQ(c.tail_after, left.GetTailLength());
    // A position beyond the end makes substr throw, so the head is compared only while some of it
    // is left; 600 would lie far outside its 100 bytes.
    if (c.head_after != 0) {
      EXPECT_EQ(head_.substr(c.sent), Bytes(left.GetHead(), left.GetHeadLength()));
    }

    // The re-issued rest, then a marker sent alone: anything sent twice would show before it.
    EXPECT_EQ(rest, Completed(Handler::Transmit)->bytes);
    KTransmitBuffers marker;
    marker.SetHead("|mark|", 6);
    socket->GetBytesToSend() = 6;
    ASSERT_EQ(1, host_.Issued(socket->Transmit(nullptr, &marker, 0, 0)));
    Completed(Handler::Transmit);
    EXPECT_EQ(whole.substr(c.sent) + "|mark|", ReceiveExactly(peer, rest + 6));
  }
}

// Length 0 sends the rest of the file. A cut-short completion of such a request must still tell
// file bytes from tail bytes, and the follow-up must carry the rest of the file.
TEST_F(TransmitTest, CutShortRestOfFileTransmissionSendsExactlyTheRest) {
  // The file part that a length of 0 stands for: 1500 - 200 = 1300 bytes, which makes the whole
  // request 1450.
  const DWORD file_part = kFileSize - kOffset;
  // For 600, 100 head and 500 file bytes are gone, which leaves 800 of the file and a total of
  // 850. The second case sends 100 + 1300 + 20 = 1420 bytes, so only 30 bytes of the tail remain.
  struct Case {
    DWORD sent;
    DWORD offset_after, length_after, tail_after, total_after;
  } cases[] = {
      {600, kOffset + 500, file_part - 500, kTail, kHead + file_part + kTail - 600},  // inside the file part
      {kHead + file_part + 20, 0, 0, kTail - 20, 0},                                  // inside the tail
  };
  OpenSocket* socket = nullptr;
  SOCKET peer = ConnectTransmitting(socket);
  const std::string whole = head_ + content_.substr(kOffset) + tail_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    socket->GetBytesToSend() = static_cast<DWORD>(whole.size());
    ASSERT_EQ(1, host_.Issued(socket->Transmit(file_, &buffers_, 0, kOffset)));
    KAsyncTransmitFileResultImpl* result = Completed(Handler::Transmit);
    ASSERT_NE(nullptr, result);
    ASSERT_EQ(whole, ReceiveExactly(peer, whole.size()));
    EXPECT_EQ(0u, buffers_.LengthToSend()) << "the caller's buffers keep the length as given";
    // The total on the result already contains the 1300 file bytes, although the request named a
    // length of 0.
    EXPECT_EQ(static_cast<DWORD>(whole.size()), result->total_length);

    result->bytes = c.sent;
    ASSERT_EQ(1, host_.Issued(socket->ContinueToTransmit(*result)));
    const DWORD rest = static_cast<DWORD>(whole.size()) - c.sent;
    EXPECT_EQ(rest, socket->GetBytesToSend());
    EXPECT_EQ(c.offset_after, result->Offset);
    EXPECT_EQ(c.length_after, result->buffers->LengthToSend());
    EXPECT_EQ(c.tail_after, result->buffers->GetTailLength());
    EXPECT_EQ(c.total_after, result->total_length);

    EXPECT_EQ(rest, Completed(Handler::Transmit)->bytes);
    KTransmitBuffers marker;
    marker.SetHead("|mark|", 6);
    socket->GetBytesToSend() = 6;
    ASSERT_EQ(1, host_.Issued(socket->Transmit(nullptr, &marker, 0, 0)));
    Completed(Handler::Transmit);
    EXPECT_EQ(whole.substr(c.sent) + "|mark|", ReceiveExactly(peer, rest + 6));
  }
}

TEST_F(TransmitTest, RefusedTransmissionsReturnZeroAndAFailedOneWritesItsErrorLine) {
  OpenSocket& plain = NewSocket();
  EXPECT_EQ(0, plain.Transmit(file_, &buffers_, kSlice, 0)) << "built without the transmit operation";

  // The transmit option is set this time, but no socket handle was ever created.
  OpenSocket& no_handle = NewSocket(Socket::kOptionTransmit);
  EXPECT_EQ(0, no_handle.Transmit(file_, &buffers_, kSlice, 0));

  OpenSocket& unconnected = NewSocket(Socket::kOptionTransmit);
  ASSERT_EQ(1, unconnected.Create(WSASocketA(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED), &session_));
  application_.Errors().SetThrowing(true);
  EXPECT_EQ(0, unconnected.Transmit(file_, &buffers_, kSlice, 0)) << "no completion follows: not a success";
  application_.Errors().SetThrowing(false);
  // The expected line is built from this code, so the failed call must leave its own error as the
  // thread's last error.
  const int error = WSAGetLastError();
  EXPECT_NE(0, error);
  char expected[128];
  std::snprintf(expected, sizeof(expected), "TransmitFile [%s : %d] failed for error: %d!", "0.0.0.0", 0, error);
  ASSERT_EQ(1u, application_.Errors().Lines().size());
  EXPECT_EQ(expected, application_.Errors().Lines()[0].text);

  KAsyncTransmitFileResultImplEx bare(&session_);
  EXPECT_EQ(0, unconnected.ContinueToTransmit(bare)) << "a result without transmit buffers";
}

TEST_F(TransmitTest, ResultCloseClosesTheFileOnce) {
  KAsyncTransmitFileResultImpl result(&session_);
  result.file = file_;
  // The result owns the handle from here on, and TearDown must not close it a second time.
  file_ = INVALID_HANDLE_VALUE;
  // Kept aside because Close resets the member, and the last check needs the old value to ask the
  // system whether the handle is really gone.
  HANDLE closed = result.file;
  EXPECT_EQ(1, result.Close());
  EXPECT_EQ(INVALID_HANDLE_VALUE, result.GetFile());
  EXPECT_EQ(1, result.Close());
  DWORD flags = 0;
  EXPECT_FALSE(GetHandleInformation(closed, &flags));
}

}  // namespace
}  // namespace wirekit_test
