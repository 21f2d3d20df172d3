#include "front_end_session.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "printable_text.h"
#include "protocol/byte_codec.h"

namespace score_service {
namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

}  // namespace

// A score handed to the book whose acknowledgement has not been answered yet. Shared with the
// book's callback, which may come after the session is gone.
struct FrontEndSession::Deferred {
  std::mutex lock;
  // Writes the journal line and the reply once the code is known.
  std::function<void(uint8_t ack, SessionOutput& out)> finish;
  bool acknowledged = false;
  bool parked = false;  // Receive returned with it waiting: the callback wakes the transport
  uint8_t ack = 0;
  std::function<void()> wake;
};

FrontEndSession::FrontEndSession(ScoreBook& book, ServiceHooks* hooks, const Journal& journal, int id,
                                 std::function<void()> wake, const std::string& address)
    : book_(book), hooks_(hooks), journal_(journal), id_(id), wake_(std::move(wake)) {
  book_.Begin(id_, address);
}

FrontEndSession::~FrontEndSession() { book_.Logout(id_); }

void FrontEndSession::Note(const std::string& line) {
  if (journal_) journal_(Format("front-end #%d: ", id_) + line);
}

SessionOutput FrontEndSession::Receive(const std::string& bytes) {
  SessionOutput out;
  if (closed_) return out;
  book_.Heard(id_);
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
    if (!done->acknowledged) return out;
  }
  waiting_.reset();
  done->finish(done->ack, out);
  Serve(out);
  return out;
}

void FrontEndSession::Serve(SessionOutput& out) {
  std::string packet;
  while (!waiting_ && !out.close) {
    const scorelink::FrameState framing = scorelink::TakeFrame(stream_, &packet);
    if (framing == scorelink::FrameState::kIncomplete) break;
    if (framing == scorelink::FrameState::kBroken) {
      Note(Format("length prefix %u out of bounds, closing",
                  scorelink::GetU32LE(reinterpret_cast<const unsigned char*>(stream_.data()))));
      out.close = true;
      break;
    }
    Handle(packet, out);
  }
  if (out.close) closed_ = true;
}

void FrontEndSession::Handle(const std::string& packet, SessionOutput& out) {
  ++requests_;
  const uint8_t type = static_cast<uint8_t>(packet[4]);
  switch (type) {
    case scorelink::kLoginPacket:
      return OnLogin(packet, out);
    case scorelink::kRegistrationPacket:
      return OnRegister(packet, out);
    case scorelink::kUploadPacket:
      return OnUpload(packet, out);
    default:
      // A client never sends one: a few are noted (a stream out of step), then the peer goes.
      if (unknownLeft_ == 0) {
        book_.Metrics().Refused(Limit::kUnknownPackets);
        Note(Format("packet of unknown type 0x%02X, one too many: closing", type));
        out.close = true;
        return;
      }
      --unknownLeft_;
      Note(Format("packet of unknown type 0x%02X (%u bytes) ignored", type, static_cast<unsigned>(packet.size())));
  }
}

// A request the protocol's reader refused: a text without its NUL, or longer than its field
// (nothing beyond the protocol's sizes is hashed or stored).
void FrontEndSession::Malformed(const char* what, uint8_t type, SessionOutput& out) {
  book_.Metrics().Refused(Limit::kFieldSize);
  Note(Format("malformed %s request (a text without its end, or longer than the protocol allows)", what));
  Answer(type, kAckServerError, out);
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
    if (wake) wake();
  };
}

void FrontEndSession::Park(const std::shared_ptr<Deferred>& deferred, SessionOutput& out) {
  {
    std::lock_guard<std::mutex> lock(deferred->lock);
    if (!deferred->acknowledged) {
      deferred->parked = true;
      waiting_ = deferred;
      return;
    }
  }
  deferred->finish(deferred->ack, out);
}

void FrontEndSession::OnLogin(const std::string& packet, SessionOutput& out) {
  scorelink::LoginFields r;
  if (!scorelink::ReadLoginRequest(packet, &r)) {
    return Malformed("login", scorelink::kLoginPacket, out);
  }
  // The password stays out of the journal.
  auto finish = [this, r](uint8_t ack, SessionOutput& o) {
    Note(Format("login '%s', game %d, router value 0x%08X -> ack %u", PrintableText(r.name).c_str(), r.gameId,
                r.routerValue, ack));
    if (ack == kAckOk) loggedIn_ = true;
    Answer(scorelink::kLoginPacket, ack, o);
  };
  uint8_t ack = 0;
  if (GivenAck(scorelink::kLoginPacket, &ack)) {
    if (ack == kAckOk) book_.Admit(r.name, id_);
    return finish(ack, out);
  }
  std::shared_ptr<Deferred> deferred = Defer(finish);
  book_.Login(r.name, r.password, id_, Callback(deferred));
  Park(deferred, out);
}

void FrontEndSession::OnRegister(const std::string& packet, SessionOutput& out) {
  scorelink::RegistrationFields r;
  if (!scorelink::ReadRegistrationRequest(packet, &r)) {
    return Malformed("registration", scorelink::kRegistrationPacket, out);
  }
  auto finish = [this, r](uint8_t ack, SessionOutput& o) {
    Note(Format("registration '%s', e-mail '%s', game %d, router value 0x%08X -> ack %u", PrintableText(r.name).c_str(),
                PrintableText(r.email).c_str(), r.gameId, r.routerValue, ack));
    if (ack == kAckOk) loggedIn_ = true;
    Answer(scorelink::kRegistrationPacket, ack, o);
  };
  uint8_t ack = 0;
  if (GivenAck(scorelink::kRegistrationPacket, &ack)) {
    if (ack == kAckOk) {
      book_.AddAccount(r.name, r.password, r.email);
      book_.Admit(r.name, id_);
    }
    return finish(ack, out);
  }
  std::shared_ptr<Deferred> deferred = Defer(finish);
  book_.Register(r.name, r.password, r.email, id_, Callback(deferred));
  Park(deferred, out);
}

// Refusals are answered at once; a score to keep is answered once the store has decided, which
// may be before the book returns or later, through Resume.
void FrontEndSession::OnUpload(const std::string& packet, SessionOutput& out) {
  scorelink::UploadFields r;
  if (!scorelink::ReadUploadRequest(packet, &r)) {
    return Malformed("upload", scorelink::kUploadPacket, out);
  }
  std::shared_ptr<Deferred> deferred = Defer([this, r](uint8_t ack, SessionOutput& o) { Uploaded(r, ack, o); });
  uint8_t ack = 0;
  if (GivenAck(scorelink::kUploadPacket, &ack)) {
    if (ack != kAckOk) return Uploaded(r, ack, out);
    book_.Store({r.gameId, r.account, r.score}, Callback(deferred));
  } else if ((ack = book_.Upload(r.gameId, r.account, r.score, id_, Callback(deferred))) != 0) {
    return Uploaded(r, ack, out);
  }
  Park(deferred, out);
}

void FrontEndSession::Uploaded(const scorelink::UploadFields& r, uint8_t ack, SessionOutput& out) {
  Note(Format("upload game %d, account '%s', score %d -> ack %u", r.gameId, PrintableText(r.account).c_str(), r.score,
              ack));
  if (ack == kAckOk && journal_)
    journal_(
        Format("stored score: game %d, account '%s', score %d", r.gameId, PrintableText(r.account).c_str(), r.score));
  Answer(scorelink::kUploadPacket, ack, out);
}

void FrontEndSession::Answer(uint8_t type, uint8_t ack, SessionOutput& out) {
  if (hooks_ != nullptr) return hooks_->Answer(type, ack, out);
  out.send += scorelink::AckPacket(type, ack);
}

std::string RouterAnswer(const std::vector<scorelink::FrontEndEntry>& frontEnds, uint32_t routerValue,
                         uint16_t ownFrontEndPort, const Journal& journal) {
  std::vector<scorelink::FrontEndEntry> list = frontEnds;
  for (scorelink::FrontEndEntry& a : list)
    if (a.port == 0) a.port = ownFrontEndPort;
  if (journal) {
    std::string line = Format("router: %u front-end(s),", static_cast<unsigned>(list.size()));
    for (const scorelink::FrontEndEntry& a : list) line += Format(" %s:%u", a.host.c_str(), a.port);
    journal(line + Format(", router value 0x%08X", routerValue));
  }
  return scorelink::RouterReplyPacket(list, routerValue);
}

}  // namespace score_service
