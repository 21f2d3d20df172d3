/*
 * Runs many simulated players on a single thread, each a small state machine that goes from the
 * router to a front-end and then registers, or logs in and uploads. Go starts them and waits for
 * socket events, which Handle turns into packets for OnPacket; that picks the next step from the
 * player's current one and the reply code. Retries, paced uploads and holds raise no events, so Go
 * polls their due times between waits. Every ending goes through End, which keeps the counters Go
 * relies on to stop.
 */
#include "players.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "event_loop.h"
#include "wire_codec.h"

namespace load_test {
namespace {

enum class Step { kRouter, kFrontEndConnect, kRegister, kLogin, kUpload, kDone, kFailed };

const char* StepName(Step step) {
  switch (step) {
    case Step::kRouter:
      return "asking the router";
    case Step::kFrontEndConnect:
      return "connecting to the front-end";
    case Step::kRegister:
      return "registering";
    case Step::kLogin:
      return "logging in";
    case Step::kUpload:
      return "uploading";
    default:
      return "ended";
  }
}

// How often paced uploads that are due are looked for.
constexpr double kPaceTickMs = 10;

long long WallMs() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// inbox keeps the bytes of a packet not yet complete, outbox what the socket has not taken yet. In
// retryAtMs, holdUntilMs and uploadAtMs 0 means not waiting; each nonzero value is matched by one
// count in Run's counters, so the two must change together.
struct Player {
  int index = 0;
  Step step = Step::kRouter;
  int fd = -1;
  bool connecting = false;
  std::string inbox, outbox;
  RouterReply router;
  double startedMs = 0, sentMs = 0, retryAtMs = 0, holdUntilMs = 0;
  double uploadAtMs = 0;  // with a pace: when the next upload goes (0: none waiting)
  int upload = 0, retries = 0;
  long record = -1;  // the UploadRecord of the upload in flight
};

class Run {
 public:
  Run(const PlayerSettings& s, bool registering) : s_(s), registering_(registering) {}

  RunResult Go() {
    RaiseDescriptorLimit();
    deadline_ = NowMs() + s_.deadlineMs;
    result_.landedOn.resize(s_.players);
    for (int i = 0; i < s_.players; ++i) {
      players_.emplace_back(new Player);
      players_.back()->index = i;
      Begin(*players_.back());
    }
    std::vector<EventLoop::Event> events(512);
    while (active_ > 0) {
      const double now = NowMs();
      if (now >= deadline_) break;
      RetryDueLogins(now);
      EndDueHolds(now);
      SendDueUploads(now);
      const double step = waitingUploads_ > 0                   ? kPaceTickMs
                          : waitingRetries_ > 0 || holding_ > 0 ? std::min(s_.loginRetryMs, 50)
                                                                : 1000.0;
      // The cast drops the fraction and the added 1 rounds up: 0.4 ms left gives a wait of 1
      // rather than 0, which would spin. A pace tick of 10 gives 11.
      const int wait = static_cast<int>(std::min(deadline_ - now, step)) + 1;
      const int n = loop_.Wait(events.data(), static_cast<int>(events.size()), wait);
      for (int i = 0; i < n; ++i) Handle(*players_[events[i].tag], events[i]);
    }
    for (auto& p : players_)
      if (p->step != Step::kDone && p->step != Step::kFailed)
        Fail(*p, std::string("no answer before the deadline, ") + StepName(p->step));
    if (firstUploadMs_ > 0) result_.uploadSeconds = (lastAckMs_ - firstUploadMs_) / 1e3;
    return std::move(result_);
  }

 private:
  void Begin(Player& p) {
    p.startedMs = NowMs();
    p.step = Step::kRouter;
    // Counted before Connect, because a connect that fails at once goes through End, which takes
    // the player off active_ again.
    ++active_;
    Connect(p, s_.routerHost, s_.routerPort);
  }

  void Connect(Player& p, const std::string& host, uint16_t port) {
    p.fd = StartConnect(host, port);
    p.connecting = true;
    if (p.fd < 0 || !loop_.Watch(p.fd, p.index, true)) Fail(p, "cannot connect");
  }

  void Close(Player& p) {
    if (p.fd >= 0) close(p.fd);
    p.fd = -1;
    p.inbox.clear();
    p.outbox.clear();
  }

  void Fail(Player& p, const std::string& why) {
    char line[160];
    std::snprintf(line, sizeof line, "%s: %s", AccountName(s_, p.index).c_str(), why.c_str());
    result_.failures.push_back(line);
    End(p, Step::kFailed);
  }

  // The single exit for a player. The check for an ended one keeps active_ from dropping twice,
  // and pending timers are taken off their counters here, so a player may end while it waits for a
  // retry, a pace or a hold.
  void End(Player& p, Step step) {
    Close(p);
    if (p.step == Step::kDone || p.step == Step::kFailed) return;
    if (p.retryAtMs > 0) --waitingRetries_;
    if (p.holdUntilMs > 0) --holding_;
    if (p.uploadAtMs > 0) --waitingUploads_;
    p.retryAtMs = p.holdUntilMs = p.uploadAtMs = 0;
    p.step = step;
    if (step == Step::kDone) ++result_.served;
    --active_;
  }

  void Handle(Player& p, const EventLoop::Event& e) {
    if (p.step == Step::kDone || p.step == Step::kFailed || p.fd < 0) return;
    if (p.connecting) {
      if (!e.writable && !e.broken) return;
      const int error = ConnectError(p.fd);
      if (error != 0) return Fail(p, std::string("connect: ") + strerror(error));
      p.connecting = false;
      if (p.step == Step::kFrontEndConnect) return SendFirstRequest(p);
      // The router sends its list unasked, so there is nothing to write and the player only
      // listens from here.
      loop_.Change(p.fd, p.index, false);
      return;
    }
    if (e.writable && !Flush(p.fd, p.outbox)) return Fail(p, "send failed");
    bool open = true;
    // A close seen here is acted on only after the packets that came with it: a registration reply
    // followed at once by a close still ends the player as served.
    if (e.readable || e.broken) open = Drain(p.fd, p.inbox);
    for (;;) {
      std::string packet;
      const Framing framing = TakePacket(p.inbox, &packet);
      if (framing == Framing::kBroken) return Fail(p, "broken length prefix");
      if (framing == Framing::kNeedMore) break;
      if (!OnPacket(p, packet)) return;
    }
    if (!open) return Fail(p, "connection closed");
    loop_.Change(p.fd, p.index, !p.outbox.empty());
  }

  // False once the player has moved on to another connection or ended.
  bool OnPacket(Player& p, const std::string& packet) {
    if (p.step == Step::kRouter) {
      if (!ParseRouterReply(packet, &p.router) || p.router.count == 0) {
        Fail(p, "router listed no front-end");
        return false;
      }
      // Close comes first: Connect overwrites fd, and router bytes left in inbox would be read as
      // the front-end's reply.
      Close(p);
      p.step = Step::kFrontEndConnect;
      result_.landedOn[p.index] = p.router.first.host + ":" + std::to_string(p.router.first.port);
      Connect(p, p.router.first.host, p.router.first.port);
      // False keeps Handle from its last Change, which would turn off the write interest that the
      // new connect needs to be noticed.
      return false;
    }
    Ack ack;
    if (!ParseAck(packet, &ack)) {
      Fail(p, "short reply");
      return false;
    }
    const uint8_t wanted = p.step == Step::kRegister ? kRegister : p.step == Step::kLogin ? kLogin : kUpload;
    if (ack.type != wanted) {
      Fail(p, "reply of another type");
      return false;
    }
    if (p.step == Step::kRegister) return OnRegistered(p, ack.code);
    if (p.step == Step::kLogin) return OnLoggedIn(p, ack.code);
    return OnUploaded(p, ack.code);
  }

  bool OnRegistered(Player& p, uint8_t code) {
    if (code == 1 || code == 2) {
      End(p, Step::kDone);
    } else {
      Fail(p, "registration refused with " + std::to_string(code));
    }
    return false;
  }

  bool OnLoggedIn(Player& p, uint8_t code) {
    // The retry goes out on the same connection, from RetryDueLogins. With loginRetries at 5, a
    // sixth refusal with 6 finds retries at 5 and fails the player.
    if (code == 6 && p.retries < s_.loginRetries) {
      ++p.retries;
      ++result_.loginRetries;
      p.retryAtMs = NowMs() + s_.loginRetryMs;
      ++waitingRetries_;
      return true;
    }
    if (code != 1) {
      Fail(p, "login refused with " + std::to_string(code));
      return false;
    }
    result_.loginMs.push_back(NowMs() - p.startedMs);
    p.step = Step::kUpload;
    return NextUpload(p);
  }

  bool OnUploaded(Player& p, uint8_t code) {
    const double now = NowMs();
    result_.uploads[p.record].code = code;
    result_.uploadMs.push_back(now - p.sentMs);
    lastAckMs_ = now;
    // Only code 1 raises acked, and the kill fires on the exact count, so once; a killAfterAcks of
    // 0 never matches because the count is already 1 at the first test.
    if (code == 1 && ++result_.acked == s_.killAfterAcks && s_.killPid > 0) KillService();
    if (code != 1) {
      Fail(p, "upload refused with " + std::to_string(code));
      return false;
    }
    if (++p.upload == s_.uploads) return Finish(p);
    return NextUpload(p);
  }

  // At once, or with a pace once it has passed, as a game that uploads now and then.
  bool NextUpload(Player& p) {
    if (s_.paceMs <= 0 || s_.uploads == 0) return SendUpload(p);
    p.uploadAtMs = NowMs() + s_.paceMs;
    ++waitingUploads_;
    return true;
  }

  void SendDueUploads(double now) {
    if (waitingUploads_ == 0) return;
    for (auto& p : players_) {
      if (p->uploadAtMs == 0 || p->uploadAtMs > now) continue;
      // Cleared and uncounted before the send: if that fails, End would otherwise find the time
      // still set and lower waitingUploads_ a second time.
      p->uploadAtMs = 0;
      --waitingUploads_;
      SendUpload(*p);
    }
  }

  // Under Wine a socket of a killed program can stay open while Wine's server still holds one
  // of the program's pending operations on it: no answer and no close ever come. What is still
  // in flight a moment after the kill stays in flight.
  void KillService() {
    kill(s_.killPid, SIGKILL);
    result_.killedAtMs = WallMs();
    deadline_ = std::min(deadline_, NowMs() + s_.afterKillMs);
  }

  void SendFirstRequest(Player& p) {
    const std::string account = AccountName(s_, p.index);
    if (registering_) {
      p.step = Step::kRegister;
      p.outbox = RegisterRequest(p.router.routerValue, s_.game, account, Password(s_, p.index), account + "@load.test");
    } else {
      p.step = Step::kLogin;
      p.outbox = LoginRequest(p.router.routerValue, s_.game, account, Password(s_, p.index));
    }
    Send(p);
  }

  // The player's part is done: it leaves, or holds its connection open for holdMs first.
  bool Finish(Player& p) {
    if (s_.holdMs <= 0) {
      End(p, Step::kDone);
      return false;
    }
    // The step stays kUpload and the player stays in active_ until EndDueHolds ends it; a
    // connection that closes during the hold makes it fail.
    p.holdUntilMs = NowMs() + s_.holdMs;
    ++holding_;
    return false;
  }

  bool SendUpload(Player& p) {
    if (s_.uploads == 0) return Finish(p);
    const std::string account = AccountName(s_, p.index);
    const int32_t score = Score(p.index, p.upload);
    // The index of the record about to be added, which OnUploaded fills in. Adding it before the
    // send, with code 0, makes an upload that is never answered show as in flight.
    p.record = static_cast<long>(result_.uploads.size());
    result_.uploads.push_back({s_.game, account, score, 0});
    p.outbox = UploadRequest(s_.game, score, account);
    Send(p);
    if (firstUploadMs_ == 0) firstUploadMs_ = p.sentMs;
    return p.step == Step::kUpload;
  }

  void Send(Player& p) {
    p.sentMs = NowMs();
    if (!Flush(p.fd, p.outbox)) return Fail(p, "send failed");
    loop_.Change(p.fd, p.index, !p.outbox.empty());
  }

  void RetryDueLogins(double now) {
    if (waitingRetries_ == 0) return;
    for (auto& p : players_) {
      if (p->retryAtMs == 0 || p->retryAtMs > now) continue;
      p->retryAtMs = 0;
      --waitingRetries_;
      p->outbox = LoginRequest(p->router.routerValue, s_.game, AccountName(s_, p->index), Password(s_, p->index));
      Send(*p);
    }
  }

  void EndDueHolds(double now) {
    if (holding_ == 0) return;
    // No counter is touched here, unlike in the two other timer scans: End sees holdUntilMs set
    // and lowers holding_ itself.
    for (auto& p : players_)
      if (p->holdUntilMs > 0 && p->holdUntilMs <= now) End(*p, Step::kDone);
  }

  const PlayerSettings& s_;
  const bool registering_;
  EventLoop loop_;
  std::vector<std::unique_ptr<Player>> players_;
  RunResult result_;
  int active_ = 0, waitingRetries_ = 0, holding_ = 0, waitingUploads_ = 0;
  double firstUploadMs_ = 0, lastAckMs_ = 0, deadline_ = 0;
};

}  // namespace

std::string AccountName(const PlayerSettings& s, int player) {
  char name[32];
  // Prefix load and player 7 give load0007. At most 20 prefix characters, 11 for an int and the
  // NUL fill the 32 bytes exactly.
  std::snprintf(name, sizeof name, "%.20s%04d", s.prefix.c_str(), player);
  return name;
}

// A 20-character prefix and a four-digit number make 27 characters, within the 31 that
// RegisterRequest keeps; a longer password would be cut there but not in LoginRequest.
std::string Password(const PlayerSettings& s, int player) { return "pw-" + AccountName(s, player); }

// Player 3, upload 7 gives 30008. Scores of different players stay apart up to 10000 uploads each.
int32_t Score(int player, int upload) { return player * 10000 + upload + 1; }

RunResult RegisterPlayers(const PlayerSettings& settings) { return Run(settings, true).Go(); }

bool AskRouter(const PlayerSettings& settings, std::vector<std::string>* entries) {
  const double deadline = NowMs() + settings.deadlineMs;
  const int fd = StartConnect(settings.routerHost, settings.routerPort);
  if (fd < 0) return false;
  std::string inbox, packet;
  bool done = false;
  while (!done && NowMs() < deadline) {
    pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(deadline - NowMs()) + 1) <= 0) continue;
    const bool open = Drain(fd, inbox);
    const Framing framing = TakePacket(inbox, &packet);
    // A broken prefix or a close ends the wait too; if no whole packet came by then, packet is
    // still empty and the check below returns false.
    done = framing != Framing::kNeedMore || !open;
  }
  close(fd);
  RouterReply reply;
  if (!done || packet.empty() || !ParseRouterReply(packet, &reply)) return false;
  for (const FrontEnd& f : reply.entries) entries->push_back(f.host + ":" + std::to_string(f.port));
  return true;
}

RunResult PlayAll(const PlayerSettings& settings) { return Run(settings, false).Go(); }

}  // namespace load_test
