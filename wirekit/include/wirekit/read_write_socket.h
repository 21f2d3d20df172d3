// wirekit/read_write_socket.h - one TCP connection driven through a completion port.
//
// The socket owns a read buffer and a send buffer (committed once, at construction), issues
// overlapped reads and writes through its operations, and keeps byte counts, request counters
// and time stamps (seconds since 1970, as time()). It never books its own completions: the
// session's handlers call OnReading, OnWriting and OnConnected with the completion's bytes.
// Completions reach the session as: Read -> HandleRead; Send(), SendEx(), Send(buffers, count)
// -> HandleWrite(KAsyncWriteResultImpl&); Send(buffers, count, result) ->
// HandleWrite(KAsyncWriteResultImplEx&); AutoPush with a result -> HandleAutoPush; ReuseSocket ->
// HandleTransmitFile(KAsyncTransmitFileResultImpl&) with 0 bytes; Disconnect ->
// HandleDisconnect; ForceToClose -> HandleRead with 0 bytes (HandleWrite without a read
// operation). The key of every completion is the socket object.
//
// Requests return 1 when issued (or pending) and 0 when refused or failed. No locks: only the
// read and write request counters change atomically, so the session never runs two bookkeeping
// steps (OnReading, OnWriting, Close) of one socket at once. No request of the socket may still
// be outstanding when it is destroyed.
//
// Options word: 0x1 read operation, 0x2 write operation and send list, 0x4 zero receive buffer
// of an accepted connection (below), 0x8 inline completions (below), 0x10 lean idle reads
// (below), 0x20 growing reads (below), 0x1000 transmit operation and the TransmitFile entry
// point. Style bit 0x1000 makes
// Create associate only.
//
// Inline completions (option 0x8, off by default; needs SetCompletionPort before Create or
// OnBeforeConnect). The handle is marked so that a request which the system finishes at once
// queues no packet on the port; the socket then delivers that completion itself, through the
// same result's Complete and so the same handler, with the bytes, ok 1 and error 0 that the port
// would have given. What changes for the host:
// - a handler may run on the thread that issued the request, before Read or Send returns;
//   issuing a request while holding a lock that the handler takes deadlocks, and a request that
//   returned 1 may have had its completion delivered (and its socket freed by the handler);
// - a completion delivered inline never passes through the host's port, so a host that counts
//   packets it expects must not count requests of such a socket;
// - at most 4 completions of one socket run inline in a row on one thread (a handler that
//   issues the next request, which finishes at once, and so on); the next one that finishes at
//   once waits its turn instead, so one busy connection cannot keep a worker from the others: a
//   connection whose client answers at once is served at most twice (a read and a write each)
//   in a row. On a worker of the KCompletionHostImpl that owns the socket's port it waits in that
//   worker's ready queue (completion_host.h), elsewhere it is posted to the port;
// - requests of a marked socket must carry the layer's results (KAsyncResultImpl);
// - transmissions and disconnects that finish at once are posted to the port by the socket.
// Per connection the order stays as without the option: a request's completion is delivered
// before any later request of the same kind is issued. When the handle cannot be marked (a
// provider whose handles are not the system's own, or no port given) the socket works as
// without the option.
//
// Lean idle reads (option 0x10, with 0x1; off by default). A Read of a connection that has been
// idle (its first Read, or one issued at least a second after the previous Read; a setting)
// first waits with a read of 0 bytes, which holds no buffer, and only once bytes are there reads
// them into the read buffer, whose pages that hold no bytes kept for the reader are given back
// to the system while the connection waits (their contents are undefined, as they are while any
// read is posted). A busy connection's Read reads at once, as without the option, and costs
// nothing more. The caller sees one completion per Read as before, with the same bytes; what
// changes for the host: a Read may make two packets on the port (the wait's and the read's), so
// a host that counts the packets it expects must not count reads of such a socket; the read
// request counter counts each Read once.
//
// Growing reads (option 0x20, with 0x1; off by default). The read buffer's length is the most a
// Read offers; it first offers 4 KiB of it (a setting), half as much again (in whole pages) after
// a read that filled what was offered, up to the whole buffer, and half (in whole pages, the
// pages behind given back to the system) after 16 reads in a row that each took a quarter or
// less. The system writes into every page of a posted read's buffer on some platforms, so a
// connection of small messages then holds one page instead of its whole buffer, and one of
// 16 KiB messages 20 KiB (any message size: at most about one and a half times it). The
// caller sees the bytes where a plain read puts them; a Read may deliver fewer bytes than the
// free part of the buffer while the span grows, as any read may.
// Virtual operations: KAsyncReadWriteSocketBase destructor; KAsyncReadWriteSocketBaseEx
// destructor, OnBeforeConnect, Disconnect.
#pragma once

#include <memory>

#include "wirekit/address_info.h"
#include "wirekit/async_operations.h"
#include "wirekit/async_socket.h"
#include "wirekit/buffer.h"
#include "wirekit/config.h"

class KAsyncAcceptSocketBase;

class WIREKIT_API KAsyncReadWriteSocketBase : public KAsyncSocketBase {
 public:
  // Bits of the options word given to the constructor.
  enum Option : DWORD {
    kOptionRead = 0x1,
    kOptionWrite = 0x2,
    kOptionZeroReceiveBuffer = 0x4,
    kOptionInlineCompletions = 0x8,
    kOptionLeanIdle = 0x10,
    kOptionGrowingRead = 0x20,
    kOptionTransmit = 0x1000,
  };
  // Bits of the handle's style word (KSocketBase) that this class reads.
  enum Style : DWORD {
    kStyleAssociateOnly = 0x1000,
  };
  enum : DWORD {
    kDefaultBufferSize = 8096,
    kDescriptorCount = 64,
    kDefaultTransmitBlock = 102400,
  };

  // Buffers of 8096 bytes, read and write operations (options 0x1 stored).
  explicit KAsyncReadWriteSocketBase(KAsyncSessionBase* session);
  // Buffers of the given sizes; operations as the options say.
  KAsyncReadWriteSocketBase(KAsyncSessionBase* session, DWORD readSize, DWORD sendSize, DWORD options);
  // No session, no storage, no lists, no operations.
  KAsyncReadWriteSocketBase();
  ~KAsyncReadWriteSocketBase() override;

  // Adopts the handle and associates it with the session's port under this socket. The handle
  // stays adopted when that fails. With option 0x8 and a port, the handle is then marked for
  // inline completions.
  int Create(SOCKET socket, KAsyncSessionBase* session);

  // The port that the session associates this socket's handles with, where completions that
  // finished at once go when they may not run inline (option 0x8). Call before Create or
  // OnBeforeConnect; the port must outlive every request of the socket.
  void SetCompletionPort(void* port) { completion_port_ = port; }
  // True while the current handle is marked for inline completions.
  bool InlineCompletions() const { return inline_marked_; }

  // Reads into the whole read buffer when no byte count is expected, else into its free rest.
  int Read();
  // Send() and SendEx() return 1 without issuing anything while bytes to send is 0.
  int Send();
  // The first GetBuffersCount() entries of the send list (at most 64).
  int SendEx();
  int Send(WSABUF* buffers, DWORD count);
  int Send(WSABUF* buffers, DWORD count, KAsyncWriteResultImplEx* result);
  // Without a result the send is a plain one and no completion follows.
  int AutoPush(WSABUF* buffers, DWORD count, KAutoPushResultImpl* result);

  DWORD OnConnected(DWORD unused);
  // Books a completed read; returns the read-buffer offset at which the new bytes start.
  DWORD OnReading(DWORD transferred);
  // Books a completed write and keeps only the unsent bytes for the next one. Returns 0.
  DWORD OnWriting(DWORD written);

  // Abortive: the peer sees a reset. Counters, lengths and time stamps return to 0; the buffers
  // count, the written tally, the storage and the peer address stay. Returns 1.
  int Close();
  // Posts a 0-byte completion for this socket that reads as a closed connection.
  int ForceToClose(void* port);
  // Disconnects keeping the handle reusable (needs the transmit operation).
  int ReuseSocket();

  // Sends head, length bytes of file from offset, and tail in one request (needs option
  // 0x1000). The owner sets bytes to send to the whole size first; Transmit does not.
  int Transmit(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset);
  // After the transmission's completion: 1 when it went out whole (OnTransmitting booked it),
  // otherwise the result and its buffers are moved on to what is still to go and that is
  // issued again, with the file left out once its part is through. The result's total length
  // then counts what is still to go, or is 0 once the cut fell inside the tail. 0 for a result
  // without transmit buffers.
  int ContinueToTransmit(KAsyncTransmitFileResultImpl& result);
  // Books a finished transmission. Returns 0.
  DWORD OnTransmitting(DWORD dwBytesTransferred);

  long GetTimeLastReading() const { return time_last_reading_; }
  long GetTimeLastWriting() const { return time_last_writing_; }
  long GetTimeLastTrasnmiting() const { return time_last_transmitting_; }
  long GetConnectTime() const { return connect_time_; }
  // The later of the last reading and the last writing.
  long GetLastIoTime() const;

  DWORD& GetBytesRead() { return bytes_read_; }
  // Must stay within the read buffer's length. Returns the previous value.
  DWORD SetBytesRead(DWORD bytes);
  DWORD& GetBytesToRead() { return bytes_to_read_; }
  DWORD& GetBytesToSend() { return bytes_to_send_; }
  KBufferImpl& GetBufferToRead() { return read_buffer_; }
  KBufferImpl& GetBufferToSend() { return send_buffer_; }
  DWORD& GetBuffersCount() { return buffers_count_; }
  DWORD& GetReadOperations() { return read_operations_; }
  DWORD& GetWriteOperations() { return write_operations_; }
  long& GetNeedToWriteOperations() { return need_to_write_operations_; }
  KAddressInfo& GetAddressInfo() { return address_; }

 protected:
  // The operations' own entry points forward to the request steps below; the socket never
  // calls back into an operation, it only hands the operation's result to the system.
  friend class KAsyncReadImpl;
  friend class KAsyncWriteImpl;
  friend class KAsyncTransmitFileImpl;

  int ReadImpl(WSABUF* buffers, OVERLAPPED* request);
  int ReadImpl(WSABUF* buffers, DWORD count, OVERLAPPED* request);
  int WriteImpl(WSABUF* buffers, DWORD count, OVERLAPPED* request);
  int WriteImpl(OVERLAPPED* request);  // issues nothing, returns 0
  // The TransmitFile call with buffers' length to send; 0 (with an error line) unless pending.
  int TransmitImpl(void* file, KTransmitBuffers* buffers, OVERLAPPED* request);
  // A write carried by result, marked poly-packets when count is above 1.
  int WriteWith(WSABUF* buffers, DWORD count, KAsyncWriteResultImpl* result);
  // A transmission carried by result: the result takes file, offset, the total and its own copy
  // of buffers (whose length to send becomes length), and goes out through TransmitImpl.
  int TransmitWith(void* file, KTransmitBuffers* buffers, DWORD length, DWORD offset,
                   KAsyncTransmitFileResultImpl* result);

  // Loads the TransmitFile entry point into the socket (block size 102400 if unset).
  bool LoadTransmitFile();
  // TransmitFile with TF_DISCONNECT | TF_REUSE_SOCKET on the given result.
  int DisconnectWith(KAsyncResultImpl* request);
  const void* Key() const { return static_cast<const KSocketBase*>(this); }
  // With option 0x8: marks the current handle so that requests finished at once skip the port.
  void MarkForInlineCompletions();
  // A request that the system finished at once on a marked handle: delivered here, or posted to
  // the port when the row of inline completions is full or inline_allowed is false. Returns 1;
  // the socket may be gone by then.
  int CompleteAtOnce(OVERLAPPED* request, DWORD bytes, bool inline_allowed);

  long time_last_reading_;
  long time_last_writing_;
  long time_last_transmitting_;
  long connect_time_;
  DWORD bytes_read_;
  DWORD bytes_to_read_;
  DWORD bytes_to_send_;
  KBufferImpl read_buffer_;
  std::unique_ptr<WSABUF[]> read_list_;
  DWORD read_count_;
  KBufferImpl send_buffer_;
  std::unique_ptr<WSABUF[]> send_list_;
  DWORD buffers_count_;
  DWORD written_tally_;
  DWORD tally_switch_;
  DWORD read_operations_;
  DWORD write_operations_;
  long need_to_write_operations_;
  std::unique_ptr<KAsyncReadImpl> read_;
  std::unique_ptr<KAsyncWriteImpl> write_;
  std::unique_ptr<KAsyncTransmitFileImpl> transmit_;
  DWORD options_;
  KAddressInfo address_;
  DWORD transmit_block_size_;
  LPFN_TRANSMITFILE transmit_file_;
  void* completion_port_;
  bool inline_marked_;
  std::unique_ptr<KAsyncResultImpl> idle_read_;  // the 0-byte wait of option 0x10, else null

 private:
  class IdleRead;
  // Waits for bytes with a 0-byte read, then reads them into target.
  int ReadWhenReadable(const WSABUF& target);
  // The read that follows the wait: one completion to the read result whatever happens.
  void ReadNow(const WSABUF& target);

  void LogWriteFailure(DWORD count, int error);
  void ResetCounters();
  void KeepUnsentSendBytes(DWORD written);
  void TrimSendList(DWORD written);
  void LogTransmitFailure(int error);
};

// A connection object that an acceptor accepts into and that lives on for the next connection.
class WIREKIT_API KAsyncReadWriteSocketBaseEx : public KAsyncReadWriteSocketBase {
 public:
  // The base construction, then an accept result bound to this socket and a disconnect result.
  explicit KAsyncReadWriteSocketBaseEx(KAsyncSessionBase* session);
  KAsyncReadWriteSocketBaseEx(KAsyncSessionBase* session, DWORD readSize, DWORD sendSize, DWORD options);
  ~KAsyncReadWriteSocketBaseEx() override;

  // Finishes a connection that the acceptor's AcceptEx placed into this handle and associates
  // it with session's port (not when session is null). 0 at the first failing step. A handle
  // left reusable by Disconnect is known to the port already: pass a null session for it (a
  // second association fails, on this platform with error 87 rather than 1242).
  //
  // The send buffer goes to 0, so that overlapped sends go out straight from the caller's
  // buffer. The receive buffer keeps the system's size unless option 0x4 asks for 0 as well:
  // on some stacks a 0 reaches the kernel socket, which then keeps its minimum receive buffer
  // (about 2 KiB), and every message larger than that waits out the peer's delayed
  // acknowledgement (about 200 ms a round trip from 4 KiB on).
  virtual int OnBeforeConnect(KAsyncAcceptSocketBase* acceptor, KAsyncSessionBase* session);
  // Disconnects keeping the handle reusable; the completion's GetAcceptor() gives acceptor.
  virtual int Disconnect(KAsyncAcceptSocketBase* acceptor);

  KAsyncAcceptResultImplEx* GetAcceptResult() const { return accept_result_.get(); }
  KAsyncDisconnectResultImpl* GetDisconnectResult() const { return disconnect_result_.get(); }

 protected:
  // No session, storage, operations or results.
  KAsyncReadWriteSocketBaseEx();

  std::unique_ptr<KAsyncAcceptResultImplEx> accept_result_;
  std::unique_ptr<KAsyncDisconnectResultImpl> disconnect_result_;

 private:
  bool PrepareAcceptedHandle(SOCKET listener);
};
