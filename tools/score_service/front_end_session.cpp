/*
 * Serves one client connection of the score protocol: bytes gathered in stream_ are cut into
 * packets, a scripted code or the score book decides each request, and the reply goes into a
 * SessionOutput for the transport to send. The book may give its code later from another thread,
 * so such a request becomes a shared Deferred. While one is parked in waiting_ no further packet
 * is taken, which keeps replies in request order, and the transport has to call Resume after the
 * wake.
 */
#include "front_end_session.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace score_service {
namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text is cut at 511 characters, so Note and RouterAnswer join several results instead of
// formatting everything in one call.
std::string Format(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// Goes round login, upload, registration and back to login, so a known type never maps to itself;
// kWrongType replies rely on that.
uint8_t OtherType(uint8_t type) {
  return type == kLoginType ? kUploadType : type == kUploadType ? kRegisterType : kLoginType;
}

}  // namespace

// A score handed to the book whose acknowledgement has not been answered yet. Shared with the
// book's callback, which may come after the session is gone.
struct FrontEndSession::Deferred {
  // Guards acknowledged, parked, ack and wake, which the book's thread and the session's thread
  // both touch. Only the session runs finish, because it holds a pointer to the session and needs
  // it alive.
  std::mutex lock;
  // Writes the journal line and the reply once the code is known.
  std::function<void(uint8_t ack, SessionOutput& out)> finish;
  bool acknowledged = false;
  bool parked = false;  // Receive returned with it waiting: the callback wakes the transport
  uint8_t ack = 0;
  std::function<void()> wake;
};

FrontEndSession::FrontEndSession(ScoreBook& book, ServiceScript& script, const Journal& journal, int id,
                                 std::function<void()> wake)
    : book_(book), script_(script), journal_(journal), id_(id), wake_(std::move(wake)) {
  book_.Begin(id_);
}

FrontEndSession::~FrontEndSession() { book_.Logout(id_); }

void FrontEndSession::Note(const std::string& line) {
  if (journal_) journal_(Format("front-end #%d: ", id_) + line);
}

SessionOutput FrontEndSession::Receive(const std::string& bytes) {
  SessionOutput out;
  if (closed_) return out;
  stream_ += bytes;
  Serve(out);
  return out;
}

SessionOutput FrontEndSession::Resume() {
  SessionOutput out;
  if (!waiting_) return out;
  std::shared_ptr<Deferred> done = waiting_;
  {
    std::lock_guard<std::mutex> lock(done->lock);
    // A wake meant for another session can bring the transport here too early; the request then
    // stays parked.
    if (!done->acknowledged) return out;
  }
  // Cleared before Serve, whose loop would otherwise stop at once and leave the packets that
  // arrived meanwhile untaken. The local pointer keeps the Deferred alive for finish.
  waiting_.reset();
  done->finish(done->ack, out);
  Serve(out);
  return out;
}

void FrontEndSession::Serve(SessionOutput& out) {
  std::string packet;
  while (!waiting_ && !out.close) {
    Framing framing = TakePacket(stream_, packet);
    if (framing == Framing::kNeedMore) break;
    if (framing == Framing::kBroken) {
      Note(Format("length prefix %u out of bounds, closing", ReadU32(stream_, 0)));
      out.close = true;
      break;
    }
    Handle(packet, out);
  }
  // Resume can come here with close already set by finish: the loop is skipped, but the session
  // must still be marked closed.
  if (out.close) closed_ = true;
}

void FrontEndSession::Handle(const std::string& packet, SessionOutput& out) {
  // The type byte follows the 32-bit length prefix at offset 0, so the packet must hold at least
  // five bytes.
  uint8_t type = static_cast<uint8_t>(packet[4]);
  uint8_t ack;
  if (type == kLoginType) {
    OnLogin(packet, out);
    return;
  } else if (type == kRegisterType) {
    OnRegister(packet, out);
    return;
  } else if (type == kUploadType) {
    OnUpload(packet, out);
    return;
  } else {
    Note(Format("packet of unknown type 0x%02X (%u bytes) ignored", type, static_cast<unsigned>(packet.size())));
    return;
  }
  Answer(type, ack, out);
}

// Takes the next scripted code for this type, in one queue for all connections. With 3 and 0
// queued for login, the first login gets 3, the second 0, and from the third on false leaves the
// decision to the book.
bool FrontEndSession::GivenAck(uint8_t type, uint8_t* ack) {
  // The script is shared by every connection, and connections are served on several threads.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  auto given = script_.givenAcks.find(type);
  if (given == script_.givenAcks.end() || given->second.empty()) return false;
  *ack = given->second.front();
  given->second.pop_front();
  return true;
}

// A request whose code comes later, from another thread: its callback for the book, and the
// step that answers it (at once when the code came before the book returned, else in Resume).
std::shared_ptr<FrontEndSession::Deferred> FrontEndSession::Defer(std::function<void(uint8_t, SessionOutput&)> finish) {
  std::shared_ptr<Deferred> deferred = std::make_shared<Deferred>();
  deferred->finish = std::move(finish);
  deferred->wake = wake_;
  return deferred;
}

ScoreBook::Acknowledge FrontEndSession::Callback(const std::shared_ptr<Deferred>& deferred) {
  return [deferred](uint8_t code) {
    std::function<void()> wake;
    {
      std::lock_guard<std::mutex> lock(deferred->lock);
      deferred->ack = code;
      deferred->acknowledged = true;
      // Moved out: the transport's wake may hold the connection, which holds this.
      if (deferred->parked) wake = std::move(deferred->wake);
    }
    // Called with the lock released, since a wake that led straight to Resume would lock the same
    // non-recursive mutex again.
    if (wake) wake();
  };
}

void FrontEndSession::Park(const std::shared_ptr<Deferred>& deferred, SessionOutput& out) {
  {
    std::lock_guard<std::mutex> lock(deferred->lock);
    if (!deferred->acknowledged) {
      // The test and this mark happen under the lock the callback takes. A code that came earlier
      // is answered below; one that comes later finds parked set and wakes the transport, so
      // neither order loses the reply.
      deferred->parked = true;
      waiting_ = deferred;
      return;
    }
  }
  deferred->finish(deferred->ack, out);
}

void FrontEndSession::OnLogin(const std::string& packet, SessionOutput& out) {
  LoginRequest r;
  if (!ParseLogin(packet, &r)) {
    Note("malformed login request");
    return Answer(kLoginType, kAckServerError, out);
  }
  // The password stays out of the journal.
  auto finish = [this, r](uint8_t ack, SessionOutput& o) {
    Note(Format("login '%s', game %d, router value 0x%08X -> ack %u", PrintableText(r.account).c_str(), r.game,
                r.routerValue, ack));
    Answer(kLoginType, ack, o);
  };
  uint8_t ack;
  if (GivenAck(kLoginType, &ack)) {
    if (ack == kAckOk) book_.Admit(r.account, id_);
    return finish(ack, out);
  }
  std::shared_ptr<Deferred> deferred = Defer(finish);
  book_.Login(r.account, r.password, id_, Callback(deferred));
  Park(deferred, out);
}

void FrontEndSession::OnRegister(const std::string& packet, SessionOutput& out) {
  RegisterRequest r;
  if (!ParseRegister(packet, &r)) {
    Note("malformed registration request");
    return Answer(kRegisterType, kAckServerError, out);
  }
  auto finish = [this, r](uint8_t ack, SessionOutput& o) {
    Note(Format("registration '%s', e-mail '%s', game %d, router value 0x%08X -> ack %u",
                PrintableText(r.account).c_str(), PrintableText(r.email).c_str(), r.game, r.routerValue, ack));
    Answer(kRegisterType, ack, o);
  };
  uint8_t ack;
  if (GivenAck(kRegisterType, &ack)) {
    if (ack == kAckOk) {
      book_.AddAccount(r.account, r.password, r.email);
      book_.Admit(r.account, id_);
    }
    return finish(ack, out);
  }
  std::shared_ptr<Deferred> deferred = Defer(finish);
  book_.Register(r.account, r.password, r.email, id_, Callback(deferred));
  Park(deferred, out);
}

// Refusals are answered at once; a score to keep is answered once the store has decided, which
// may be before the book returns or later, through Resume.
void FrontEndSession::OnUpload(const std::string& packet, SessionOutput& out) {
  UploadRequest r;
  if (!ParseUpload(packet, &r)) {
    Note("malformed upload request");
    Answer(kUploadType, kAckServerError, out);
    return;
  }
  std::shared_ptr<Deferred> deferred = Defer([this, r](uint8_t ack, SessionOutput& o) { Uploaded(r, ack, o); });
  uint8_t ack;
  if (GivenAck(kUploadType, &ack)) {
    if (ack != kAckOk) return Uploaded(r, ack, out);
    // Even after a scripted success the reply carries the code that reaches the callback, not the
    // scripted one.
    book_.Store({r.game, r.account, r.score}, Callback(deferred));
  } else if ((ack = book_.Upload(r.game, r.account, r.score, id_, Callback(deferred))) != 0) {
    // Nonzero is a refusal, answered now, and the Deferred is dropped without being parked. Zero
    // means that the code comes through the callback.
    return Uploaded(r, ack, out);
  }
  Park(deferred, out);
}

void FrontEndSession::Uploaded(const UploadRequest& r, uint8_t ack, SessionOutput& out) {
  Note(Format("upload game %d, account '%s', score %d -> ack %u", r.game, PrintableText(r.account).c_str(), r.score,
              ack));
  if (ack == kAckOk && journal_)
    journal_(
        Format("stored score: game %d, account '%s', score %d", r.game, PrintableText(r.account).c_str(), r.score));
  Answer(kUploadType, ack, out);
}

// Replies of every request type pass through here, so the scripted mode changes only what the
// client sees: even under kSilent the request has been decided and journalled by now.
void FrontEndSession::Answer(uint8_t type, uint8_t ack, SessionOutput& out) {
  switch (script_.frontEndMode) {
    case FrontEndMode::kAnswer:
      out.send += AckReply(type, ack);
      break;
    case FrontEndMode::kSilent:
      break;
    case FrontEndMode::kWrongType:
      out.send += AckReply(OtherType(type), ack);
      break;
    case FrontEndMode::kCloseMidPacket:
      out.send += AckReply(type, ack).substr(0, 3);
      out.close = true;
      break;
  }
}

std::string RouterAnswer(const std::vector<FrontEndAddress>& frontEnds, uint32_t routerValue, uint16_t ownFrontEndPort,
                         const Journal& journal) {
  // Port 0 means the service's own front-end: with ownFrontEndPort 7000, an entry with port 0 is
  // sent as 7000 and one with 7100 stays. The copy leaves the caller's list alone.
  std::vector<FrontEndAddress> list = frontEnds;
  for (FrontEndAddress& a : list)
    if (a.port == 0) a.port = ownFrontEndPort;
  if (journal) {
    std::string line = Format("router: %u front-end(s),", static_cast<unsigned>(list.size()));
    for (const FrontEndAddress& a : list) line += Format(" %s:%u", a.host.c_str(), a.port);
    journal(line + Format(", router value 0x%08X", routerValue));
  }
  return RouterReply(list, routerValue);
}

}  // namespace score_service
