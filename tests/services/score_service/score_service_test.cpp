// The score service's protocol side, without sockets: the front-end's answers with its account
// table, the test build's scripted misbehaviour, the web server and the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_end_session.h"
#include "http_responder.h"
#include "protocol/byte_codec.h"
#include "protocol/server_codec.h"
#include "scripted_service.h"
#include "service_options.h"

using namespace score_service;
using namespace scorelink;

namespace {

// This helper and the two below fix the game at 31, the number that the stored records must show
// later.
std::string Login(const std::string& name, const std::string& password) { return LoginRequest(7, 31, name, password); }
std::string Upload(const std::string& name, int score) { return UploadRequest(31, score, name); }
std::string Register(const std::string& name, const std::string& email) {
  return RegistrationRequest(7, 31, name, "pw", email);
}

// gtest builds a new fixture for each test, so every test starts with an empty score list and
// alice as the one account.
struct ServiceFrontEnd : ::testing::Test {
  ScoreBook book{InlineMemoryStore()};
  ServiceScript script;
  Journal journal;  // silent
  // A null hooks pointer gives the session its normal behaviour; the scripted tests pass a
  // ScriptedHooks instead.
  ServiceHooks* const product = nullptr;
  void SetUp() override { book.AddAccount("alice", "pw", "alice@example.com"); }
};

}  // namespace

TEST_F(ServiceFrontEnd, AnswersFromTheAccountTable) {
  FrontEndSession one(book, product, journal, 1);
  // Held by pointer so that the test can end this connection midway while the book lives on.
  std::unique_ptr<FrontEndSession> two(new FrontEndSession(book, product, journal, 2));
  // The steps build on one another and must stay in this order. Acknowledgement 1 accepts, 2
  // refuses, 6 says that another connection holds the login, and 3 answers a registration without
  // an e-mail. Alice belongs to the first session after its fourth step, so the second can neither
  // log her in nor upload for her. Bob's two refused registrations do not use up his name, and the
  // one that succeeds lets him upload without a login.
  struct Step {
    FrontEndSession* session;
    std::string request;
    std::string reply;
  } steps[] = {
      {&one, Upload("alice", 5), AckPacket(kUploadPacket, 2)},  // not logged in
      {&one, Login("alice", "wrong"), AckPacket(kLoginPacket, 2)},
      {&one, Login("nobody", "pw"), AckPacket(kLoginPacket, 2)},
      {&one, Login("alice", "pw"), AckPacket(kLoginPacket, 1)},
      {two.get(), Login("alice", "pw"), AckPacket(kLoginPacket, 6)},  // held by the other connection
      {&one, Upload("alice", 100), AckPacket(kUploadPacket, 1)},
      {two.get(), Upload("alice", 200), AckPacket(kUploadPacket, 2)},
      {two.get(), Register("alice", "new@example.com"), AckPacket(kRegistrationPacket, 2)},  // name taken
      {two.get(), Register("bob", "alice@example.com"), AckPacket(kRegistrationPacket, 2)},  // e-mail taken
      {two.get(), Register("bob", ""), AckPacket(kRegistrationPacket, 3)},
      {two.get(), Register("bob", "bob@example.com"), AckPacket(kRegistrationPacket, 1)},  // and logged in
      {two.get(), Upload("bob", -1), AckPacket(kUploadPacket, 1)},
  };
  for (const Step& s : steps) {
    SessionOutput out = s.session->Receive(s.request);
    EXPECT_EQ(out.send, s.reply) << s.request.substr(13);
    // No refusal ends the connection; the client may try again on the same one.
    EXPECT_FALSE(out.close);
  }
  two.reset();  // the connection ends, and its logins with it
  FrontEndSession three(book, product, journal, 3);
  // Bob was logged in on the second session. Were that login still held, this would be answered 6,
  // as alice's was above.
  EXPECT_EQ(three.Receive(Login("bob", "pw")).send, AckPacket(kLoginPacket, 1));
  // The refused uploads of 5 and 200 left nothing behind, while the negative score was stored like
  // any other.
  EXPECT_EQ(book.Records(), (std::vector<ScoreRecord>{{31, "alice", 100}, {31, "bob", -1}}));
}

TEST_F(ServiceFrontEnd, RequestsSplitAndJoinedInTheStream) {
  FrontEndSession session(book, product, journal, 1);
  std::string both = Login("alice", "pw") + Upload("alice", 9);
  // Three bytes do not even complete the four-byte length at the head of a packet, so nothing can
  // be answered yet.
  EXPECT_EQ(session.Receive(both.substr(0, 3)).send, "");
  // The rest of the login and the whole upload arrive together. They are handled in order, which
  // the upload needs because it is accepted only after the login, and both replies leave in one
  // send.
  EXPECT_EQ(session.Receive(both.substr(3)).send, AckPacket(kLoginPacket, 1) + AckPacket(kUploadPacket, 1));
  // The earlier bytes are used up, so this starts a new packet. It is refused on its length alone,
  // with one byte of its body there, instead of waiting for the other 99999.
  SessionOutput broken = session.Receive(U32LE(100000) + "l");
  EXPECT_TRUE(broken.close) << "a length out of bounds ends the connection";
}

TEST_F(ServiceFrontEnd, ScriptedMisbehaviour) {
  // The request is the same valid login each time, so the differences come from the mode alone.
  // Silent keeps the connection open, the wrong type answers a login with an upload
  // acknowledgement, and the last mode sends three bytes of the right answer and then closes.
  struct Case {
    FrontEndMode mode;
    std::string reply;
    bool close;
  } cases[] = {
      {FrontEndMode::kAnswer, AckPacket(kLoginPacket, 1), false},
      {FrontEndMode::kSilent, "", false},
      {FrontEndMode::kWrongType, AckPacket(kUploadPacket, 1), false},
      {FrontEndMode::kCloseMidPacket, AckPacket(kLoginPacket, 1).substr(0, 3), true},
  };
  int id = 1;
  for (const Case& c : cases) {
    script.frontEndMode = c.mode;
    ScriptedHooks hooks(script);
    // The session lives for one pass. Its end frees alice's login, so the next mode does not meet
    // an account that is already held.
    FrontEndSession session(book, &hooks, journal, id++);
    SessionOutput out = session.Receive(Login("alice", "pw"));
    EXPECT_EQ(out.send, c.reply) << static_cast<int>(c.mode);
    EXPECT_EQ(out.close, c.close);
  }
}

TEST_F(ServiceFrontEnd, GivenAcknowledgementsComeFirst) {
  // The script keeps one list per packet type, used from the front. While a list lasts, its values
  // are sent in place of the account table's verdict.
  script.givenAcks[kLoginPacket] = {2, 7, 1};
  script.givenAcks[kUploadPacket] = {1};
  ScriptedHooks hooks(script);
  FrontEndSession session(book, &hooks, journal, 1);
  // Empty credentials match no account, so these three answers can come only from the script. The
  // final 1 also takes effect as a login, which the second upload below depends on.
  for (int ack : {2, 7, 1}) EXPECT_EQ(session.Receive(Login("", "")).send, AckPacket(kLoginPacket, ack));
  EXPECT_EQ(session.Receive(Upload("", 1)).send, AckPacket(kUploadPacket, 1)) << "a given 1 stores the score";
  // The upload list held a single value and is now empty, so this one is judged normally and
  // passes because '' counts as logged in.
  EXPECT_EQ(session.Receive(Upload("", 2)).send, AckPacket(kUploadPacket, 1)) << "the given 1 logged '' in";
  EXPECT_EQ(session.Receive(Login("alice", "bad")).send, AckPacket(kLoginPacket, 2)) << "the table decides again";
  // Both uploads were stored, the scripted one and the ordinary one.
  EXPECT_EQ(book.Records().size(), 2u);
}

TEST(WebServer, PerGamePagesAndErrors) {
  // Pages are keyed by game number, and a game number may be negative.
  std::map<int32_t, std::string> pages = {{31, "+RouterPort=1\r\n"}, {-3, "x"}};
  Journal journal;
  // The number in the path must be a whole one that fits 32 bits: "3x" and 99999999999 are
  // answered 404 like the absent game 32, and ".htm" does not pass for ".html". A known page asked
  // for with POST gives 405. The last request has no end to its head; after 9000 characters it is
  // answered 400 instead of being waited for.
  struct Case {
    std::string request;
    std::string statusLine;
    std::string body;  // empty: an error page
  } cases[] = {
      {"GET /adsystem/score_31.html HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.0 200 OK", "+RouterPort=1\r\n"},
      {"GET /adsystem/score_-3.html HTTP/1.1\r\n\r\n", "HTTP/1.0 200 OK", "x"},
      {"GET /adsystem/score_32.html HTTP/1.1\r\n\r\n", "HTTP/1.0 404 Not Found", ""},
      {"GET /adsystem/score_31.htm HTTP/1.1\r\n\r\n", "HTTP/1.0 404 Not Found", ""},
      {"GET /adsystem/score_3x.html HTTP/1.1\r\n\r\n", "HTTP/1.0 404 Not Found", ""},
      {"GET /adsystem/score_99999999999.html HTTP/1.1\r\n\r\n", "HTTP/1.0 404 Not Found", ""},
      {"POST /adsystem/score_31.html HTTP/1.1\r\n\r\n", "HTTP/1.0 405 Method Not Allowed", ""},
      {"GET /" + std::string(9000, 'a'), "HTTP/1.0 400 Bad Request", ""},
  };
  for (const Case& c : cases) {
    // Every answer closes its connection, so each request gets an exchange of its own.
    HttpExchange exchange(pages, journal);
    SessionOutput out = exchange.Receive(c.request);
    EXPECT_TRUE(out.close);
    // The status line says HTTP/1.0 even though the requests say 1.1.
    EXPECT_EQ(out.send.substr(0, out.send.find("\r\n")), c.statusLine) << c.request.substr(0, 40);
    // The body begins after the blank line that ends the head, four characters past the start of
    // the match.
    std::string body = out.send.substr(out.send.find("\r\n\r\n") + 4);
    if (!c.body.empty())
      EXPECT_EQ(body, c.body);
    else
      EXPECT_NE(body.find("<html>"), std::string::npos);
  }
  HttpExchange partial(pages, journal);
  // The line is complete but the blank line after it is missing, so the head has not ended and
  // nothing may be sent.
  EXPECT_EQ(partial.Receive("GET /adsystem/score_31.html HTTP/1.1\r\n").send, "") << "waits for the whole head";
}

TEST(CommandLine, OptionsAndErrors) {
  ServiceOptions o;
  std::string error;
  // One long command line that gives most options a value other than their default, so an option
  // that is ignored shows up below. It also covers accepted edge values: HTTP port -1, front-end
  // port 0 and a takeover time of 0.
  ASSERT_TRUE(ParseOptions({"--router-port",
                            "7000",
                            "--http-port",
                            "-1",
                            "--frontend",
                            "127.0.0.1:0",
                            "--frontend",
                            "localhost:7005",
                            "--router-value",
                            "0x10",
                            "--account",
                            "alice:pw:a@b",
                            "--page",
                            "-3=f.ini",
                            "--exit-after-uploads",
                            "3",
                            "--address",
                            "127.0.0.2",
                            "--database",
                            "scores.db",
                            "--commit-window-ms",
                            "5",
                            "--hash-iterations",
                            "2000",
                            "--argon2-memory-kib",
                            "65536",
                            "--argon2-passes",
                            "3",
                            "--hash-threads",
                            "3",
                            "--hash-wait-ms",
                            "1500",
                            "--games",
                            "-5..100",
                            "--store-check",
                            "full",
                            "--board-games",
                            "3",
                            "--page-queue",
                            "7",
                            "--packet-ms",
                            "250",
                            "--takeover-ms",
                            "0"},
                           &o, &error))
      << error;
  EXPECT_EQ(o.ports.router, 7000);
  EXPECT_EQ(o.ports.http, -1);
  ASSERT_EQ(o.config.frontEnds.size(), 2u) << "the given list replaces the default";
  EXPECT_EQ(o.config.frontEnds[1].host, "localhost");
  EXPECT_EQ(o.config.frontEnds[1].port, 7005);
  // The "0x" prefix is honoured, so "0x10" is 16; read as decimal it would stop at the 0.
  EXPECT_EQ(o.config.routerValue, 0x10u);
  // The account splits at its colons into name, password and e-mail.
  EXPECT_EQ(o.accounts[0].email, "a@b");
  // The page option splits at '=' into a game number, here negative, and a file.
  EXPECT_EQ(o.pageFiles[0].first, -3);
  EXPECT_EQ(o.exitAfterUploads, 3);
  EXPECT_EQ(o.ports.address, "127.0.0.2");
  EXPECT_EQ(o.store.path, "scores.db");
  EXPECT_EQ(o.store.groupWindowMs, 5);
  EXPECT_EQ(o.store.passwords.pbkdf2Iterations, 2000u);
  EXPECT_EQ(o.store.passwords.argon2MemoryKib, 65536u);
  EXPECT_EQ(o.store.passwords.argon2Passes, 3u);
  EXPECT_EQ(o.store.hashThreads, 3);
  EXPECT_EQ(o.store.hashWaitMs, 1500u);
  EXPECT_EQ(o.transport.packetMs, 250u);
  EXPECT_EQ(o.transport.takeoverMs, 0u);
  // This option was not given. Comparing with a default-made object instead of a number keeps the
  // check true when the default changes.
  EXPECT_EQ(o.transport.idleMs, TransportSettings().idleMs);
  // "-5..100" gives both ends of the range, and the minus sign belongs to the first number.
  EXPECT_EQ(o.store.lowestGame, -5);
  EXPECT_EQ(o.store.highestGame, 100);
  EXPECT_EQ(o.store.check, StoreSettings::Check::kFull);
  EXPECT_EQ(o.page.gamesPerPage, 3);
  EXPECT_EQ(o.page.queue, 7u);

  // A fresh object, because the one above is already filled and would hide the defaults.
  ServiceOptions none;
  // Without this switch the default front-end list would remain; an empty list has to be asked
  // for.
  ASSERT_TRUE(ParseOptions({"--no-frontends"}, &none, &error));
  EXPECT_TRUE(none.config.frontEnds.empty());
  EXPECT_EQ(none.ports.address, "127.0.0.1") << "loopback unless chosen";
  EXPECT_EQ(none.store.path, kDefaultDatabase);
  // Zero iterations stands for "PBKDF2 not chosen", which is why "--hash-iterations 0" is refused
  // below: it would not select anything.
  EXPECT_EQ(none.store.passwords.pbkdf2Iterations, 0u) << "Argon2id unless chosen";
  EXPECT_EQ(none.store.passwords.argon2MemoryKib, 19456u);
  EXPECT_EQ(none.store.passwords.argon2Passes, 2u);
  EXPECT_EQ(none.store.hashThreads, 0) << "one per processor, at most 8";
  EXPECT_EQ(none.store.hashWaitMs, 40000u) << "under the client's 60 s wait for a reply";

  // Each entry has one thing wrong: a missing value, an unknown option, or a value just outside
  // its range, such as 7 and 1048577 KiB or 0 and 101 passes. The listening address must be four
  // numbers up to 255, so "localhost" fails here although a front-end's host may be that name. A
  // game range needs both ends, the lower first. Minus one is fine for the HTTP port but not for
  // the times.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--router-port", "70000"},
                                                                            {"--router-port"},
                                                                            {"--frontend", "nohost"},
                                                                            // the test build's only
                                                                            {"--ack", "login=1"},
                                                                            {"--frontend-mode", "silent"},
                                                                            {"--router-mode", "silent"},
                                                                            {"--frontend", "a-very-long-host-name:1"},
                                                                            {"--address", "localhost"},
                                                                            {"--address", "1.2.3"},
                                                                            {"--address", "256.1.1.1"},
                                                                            {"--commit-window-ms", "-1"},
                                                                            {"--hash-iterations", "0"},
                                                                            {"--argon2-memory-kib", "7"},
                                                                            {"--argon2-memory-kib", "1048577"},
                                                                            {"--argon2-passes", "0"},
                                                                            {"--argon2-passes", "101"},
                                                                            {"--hash-threads", "0"},
                                                                            {"--hash-wait-ms", "-1"},
                                                                            {"--games", "5..1"},
                                                                            {"--games", "5"},
                                                                            {"--store-check", "some"},
                                                                            {"--board-players", "0"},
                                                                            {"--idle-ms", "-5"},
                                                                            {"--what"}}) {
    // New options for every entry, so that nothing left by one refused command line can affect the
    // next.
    ServiceOptions o2;
    EXPECT_FALSE(ParseOptions(bad, &o2, &error)) << bad[0];
  }
  ServiceOptions server;
  // The backup option comes before the database that rules it out, so the conflict can only be
  // judged once the whole command line has been read.
  EXPECT_FALSE(ParseOptions({"--backup", "b.db", "--database", "postgresql://u:Secret1@h/db"}, &server, &error));
  EXPECT_NE(error.find("pg_dump"), std::string::npos) << error;
  // The connection string contains a password, and the error may end up on a screen or in a log,
  // so it must not repeat the string.
  EXPECT_EQ(error.find("Secret1"), std::string::npos) << error;
}

// The test build's options come out of the command line before the product's parser reads the
// rest; the product's parser refuses them (above).
TEST(CommandLine, TestBuildTakesItsScriptOptions) {
  // Script options stand before and after a product option, to show that they are picked out
  // wherever they are. The list is not const because TakeScriptOptions removes what it takes.
  std::vector<std::string> args = {"--frontend-mode", "wrong-type", "--router-port", "7000",
                                   "--ack",           "login=2,1",  "--router-mode", "silent"};
  ServiceScript script;
  std::string error;
  ASSERT_TRUE(TakeScriptOptions(args, &script, &error)) << error;
  // What remains is what the product's parser will see; a leftover script option would make it
  // refuse the command line.
  EXPECT_EQ(args, (std::vector<std::string>{"--router-port", "7000"}));
  EXPECT_EQ(script.frontEndMode, FrontEndMode::kWrongType);
  EXPECT_EQ(script.routerMode, RouterMode::kSilent);
  // The values keep the order given, so the first login is answered 2 and the second 1.
  EXPECT_EQ(script.givenAcks[kLoginPacket], (std::deque<uint8_t>{2, 1}));
  // An unknown packet name, a value that is not a number, one that does not fit a byte (256, where
  // 255 is the largest) and an unknown mode. Each list is copied into the loop variable because
  // the call may change it.
  for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
           {"--ack", "logout=1"}, {"--ack", "login=1,x"}, {"--ack", "login=256"}, {"--frontend-mode", "rude"}}) {
    ServiceScript s;
    EXPECT_FALSE(TakeScriptOptions(bad, &s, &error)) << bad[1];
  }
}
