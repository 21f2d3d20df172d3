// One front-end connection: whole requests in, replies out. Replies leave in the order of their
// requests: while a password check or a score's commit is under way, the
// requests behind it wait.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "protocol/server_codec.h"
#include "score_book.h"
#include "service_config.h"
#include "service_hooks.h"

namespace score_service {

// What the transport is to do after handing bytes in.
struct SessionOutput {
  std::string send;
  // Sent after `send`: bytes shared with other connections (a page of the board), written
  // from where they lie, in pieces, as the peer reads them. A session gives it last.
  std::shared_ptr<const std::string> shared;
  bool close = false;  // after `send` and `shared` have gone out
};

class FrontEndSession {
 public:
  // `wake` is called, from the book's threads, when a request that Receive or Resume left
  // waiting has its code; the transport then calls Resume. Without a request left waiting it is
  // never called. `hooks` is null but in a test build of the service.
  // `address` is the peer's, for the book's throttling.
  FrontEndSession(ScoreBook& book, ServiceHooks* hooks, const Journal& journal, int id,
                  std::function<void()> wake = std::function<void()>(), const std::string& address = std::string());
  ~FrontEndSession();  // the connection's login ends with it
  FrontEndSession(const FrontEndSession&) = delete;
  FrontEndSession& operator=(const FrontEndSession&) = delete;

  SessionOutput Receive(const std::string& bytes);
  // The waiting score's reply and those of the requests behind it; nothing while it still waits.
  SessionOutput Resume();
  bool Waiting() const { return waiting_ != nullptr; }
  // Bytes received and not yet served.
  size_t Buffered() const { return stream_.size(); }
  // Whole requests taken so far, and whether an account was logged in (or registered) on it.
  unsigned long Requests() const { return requests_; }
  bool LoggedIn() const { return loggedIn_; }
  // Packets of unknown types the connection may send; the next one closes it.
  void AllowUnknown(unsigned packets) { unknownLeft_ = packets; }

 private:
  struct Deferred;
  void Serve(SessionOutput& out);
  void Handle(const std::string& packet, SessionOutput& out);
  void OnLogin(const std::string& packet, SessionOutput& out);
  void OnRegister(const std::string& packet, SessionOutput& out);
  std::shared_ptr<Deferred> Defer(std::function<void(uint8_t, SessionOutput&)> finish);
  static ScoreBook::Acknowledge Callback(const std::shared_ptr<Deferred>& deferred);
  void Park(const std::shared_ptr<Deferred>& deferred, SessionOutput& out);
  void OnUpload(const std::string& packet, SessionOutput& out);
  void Uploaded(const scorelink::UploadFields& r, uint8_t ack, SessionOutput& out);
  bool GivenAck(uint8_t type, uint8_t* ack) { return hooks_ != nullptr && hooks_->GivenAck(type, ack); }
  void Answer(uint8_t type, uint8_t ack, SessionOutput& out);
  void Note(const std::string& line);
  void Malformed(const char* what, uint8_t type, SessionOutput& out);

  ScoreBook& book_;
  ServiceHooks* hooks_;
  const Journal& journal_;
  int id_;
  std::function<void()> wake_;
  std::string stream_;
  std::shared_ptr<Deferred> waiting_;
  bool closed_ = false;
  unsigned long requests_ = 0;
  unsigned unknownLeft_ = 3;
  bool loggedIn_ = false;
};

// The reply a router sends as soon as a client connects.
std::string RouterAnswer(const std::vector<scorelink::FrontEndEntry>& frontEnds, uint32_t routerValue,
                         uint16_t ownFrontEndPort, const Journal& journal);

}  // namespace score_service
