/*
 * Turns the command line into a ServiceOptions, without opening any file or socket. ParseOptions
 * walks the arguments and hands each name with the value after it to Apply, which finds the
 * option, has a helper check the value and stores it. The first bad option ends the parse with an
 * error text, and what earlier options stored stays in the result, so a caller uses the options
 * only after true. Rules that join two options are checked once all arguments are read.
 */
#include "service_options.h"

#include <cstdlib>
#include <map>

namespace score_service {

// A relative name: without --database the file is sought in the process's current directory. The
// usage text below repeats the name.
const char kDefaultDatabase[] = "score_service.db";

// RunScoreService prints this after the reason when parsing fails. The defaults quoted here are
// plain text, not derived from the settings structures, so a changed default or a new option has
// to be edited here as well.
const char kUsage[] =
    "score_service [options]   serves a router, a front-end and a web server on 127.0.0.1\n"
    "  --address A            the dotted IPv4 address to listen on (0.0.0.0: every interface)\n"
    "  --database FILE|URL    accounts and scores: an SQLite file (default score_service.db; :memory:\n"
    "                         keeps nothing) or a PostgreSQL URL, postgresql://[USER@]HOST[:PORT]/DB\n"
    "  --commit-window-ms N   how long an upload waits for more to share its commit (default 0)\n"
    "  --argon2-memory-kib N  memory of each new password hash, Argon2id, in KiB (default 19456);\n"
    "                         every hash thread holds this much while it checks a login\n"
    "  --argon2-passes N      passes of each new password hash over its memory (default 2)\n"
    "                         (a stored hash of less memory or fewer passes is made anew at its\n"
    "                         account's next good login)\n"
    "  --hash-iterations N    new password hashes are PBKDF2-HMAC-SHA256 with N iterations\n"
    "                         instead, the former scheme, for comparisons (default: Argon2id)\n"
    "  --hash-threads N       threads that check and make password hashes (default: one per\n"
    "                         processor, at most 8); logins beyond them wait in order\n"
    "  --hash-wait-ms N       a login or registration that waited this long for a hash thread is\n"
    "                         answered 3 unchecked (default 40000; 0: no bound)\n"
    "  --threads N            completion threads (default: one per processor, 2 to 4)\n"
    "  --router-port N | --frontend-port N | --http-port N   0: any free port, -1: closed (default 0)\n"
    "  --public-address A     the dotted IPv4 address players reach this front-end at, as routers\n"
    "                         hand it out (default: --address; needed with 0.0.0.0)\n"
    "  --report-interval-ms N how often this process reports itself and its connections to the\n"
    "                         store, and the router reads the live front-ends (default 5000)\n"
    "  --frontend-expiry-ms N a front-end not seen for this long is not listed and its logins are\n"
    "                         free (default 15000)\n"
    "  --frontend HOST:PORT   a fixed entry of the router's list, in order; PORT 0 is our own\n"
    "                         front-end (default: the live front-ends of the store)\n"
    "  --no-frontends         the router lists nothing (N = 0)\n"
    "  --router-value N       the value the router hands out\n"
    "  --account NAME:PASSWORD[:EMAIL]   makes the account when it is absent; a stored one is kept\n"
    "  --reset-password NAME:PASSWORD[:EMAIL]   makes the account, or gives it this password\n"
    "  --page GAME=FILE       the web server's configuration file for that game\n"
    "  --ready-file FILE      written with the ports once listening\n"
    "  --stats-file FILE      written at the end: peak memory, handles and connections, commits\n"
    "  --exit-after-uploads N | --lifetime-ms N   end the service (then its record is printed)\n"
    "  --games LOW..HIGH      the games whose uploads are taken (default every identifier)\n"
    "  --store-check quick|full|none   how the database is checked when it opens (default quick)\n"
    "  --backup FILE          copy the SQLite database (--database) to the new FILE, also while a service\n"
    "                         serves from it, then end; serves nothing\n"
    "  --board-games N        games per page of the score board (default 20)\n"
    "  --board-players N      players per game on the board (default 10)\n"
    "  --account-scores N     scores on an account's page (default 50)\n"
    "  --page-refresh-ms N    while commits come, how long a built page of the board is served\n"
    "                         before it is built again (default 1000)\n"
    "  --page-queue N         score page requests waiting for the page thread; more get 503\n"
    "                         (default 64)\n"
    "Deadlines, in milliseconds (a connection that misses one is closed):\n"
    "  --first-packet-ms N    a front-end connection without a login: from its accept, and from each\n"
    "                         request, to its next whole request (default 300000)\n"
    "  --packet-ms N          a request begun: the rest of it (default 10000)\n"
    "  --http-ms N            a web request's whole head, from the accept (default 10000)\n"
    "  --write-ms N           a reply the peer does not take (default 30000)\n"
    "  --idle-ms N            a logged-in connection without a request (default 7200000)\n"
    "  --keepalive-ms N       TCP keep-alive: first probe after this silence (default 30000; 0: the\n"
    "                         system's)\n"
    "  --keepalive-interval-ms N   between probes (default 3000)\n"
    "  --takeover-ms N        a login with the right password takes over an account whose\n"
    "                         connection has been silent this long (default 60000)\n"
    "Caps (one more is refused):\n"
    "  --max-connections N    connections served at once (default 10000)\n"
    "  --max-per-address N    connections from one peer address (default 256)\n"
    "  --max-unknown-packets N   packets of unknown types a connection may send (default 3)\n"
    "  --count-loopback on|off   count peers on 127.0.0.0/8 per address too (default: in all only)\n"
    "Throttles (per account and per address, over --throttle-window-ms, default 900000):\n"
    "  --free-failures N      failed logins before each next one waits (default 5)\n"
    "  --failure-delay-ms N   the first wait, doubled per failure (default 250; at most 8000)\n"
    "  --account-lock-after N   failed logins that lock an account for the window (default 20)\n"
    "  --address-lock-after N   failed logins that lock an address for the window (default 100)\n"
    "  --free-registrations N   registrations from an address before each next one waits\n"
    "                         (default 3)\n"
    "  --registration-lock-after N   registrations from an address before they are refused\n"
    "                         (default 20)\n";

namespace {

// Accepts the text only when all of it is a number within low..high; `value` is left alone
// otherwise, so callers may pass an uninitialised variable and read it after true.
bool ToInt(const std::string& text, long long low, long long high, long long* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10. A number too large for
  // long long comes back as the type's limit, which lies outside every range used in this file and
  // is refused below.
  long long v = std::strtoll(text.c_str(), &end, 0);
  // `end` stops at the first character that is not part of the number, so "50ms" is refused
  // instead of being read as 50.
  if (*end != '\0' || v < low || v > high) return false;
  *value = v;
  return true;
}

// Four decimal parts of 0 to 255, as the listeners take them.
bool DottedAddress(const std::string& text) {
  int parts = 0;
  size_t from = 0;
  for (;;) {
    size_t dot = text.find('.', from);
    std::string part = text.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    // The length and digit tests come first because std::stoi throws on text without digits or on
    // a number too large for int; with at most three digits it can do neither. An empty part
    // catches "1..2.3" and a dot at either end.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(part) > 255)
      return false;
    ++parts;
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  // The loop takes any number of good parts, so the count decides here: "10.0.0" ends with 3 and
  // is refused.
  return parts == 4;
}

// -1 passes as well as 0 to 65535, since the port options use it for a listener that stays closed.
// FrontEnd has its own range because a listed entry cannot be closed.
bool Port(const std::string& text, int* port) {
  long long v;
  if (!ToInt(text, -1, 65535, &v)) return false;
  *port = static_cast<int>(v);
  return true;
}

bool FrontEnd(const std::string& text, ServiceConfig& config) {
  size_t colon = text.rfind(':');
  long long port;
  if (colon == std::string::npos || colon == 0 || colon > 15 || !ToInt(text.substr(colon + 1), 0, 65535, &port))
    return false;
  config.frontEnds.push_back({text.substr(0, colon), static_cast<uint16_t>(port)});
  return true;
}

// Splits at the first two colons. In "ann:pw:mail" they are at 3 and 6, so the password is the 6 -
// 3 - 1 = 2 characters from 4. A password therefore cannot contain a colon, while further colons
// fall into the e-mail. Only the name has to be non-empty here; a missing second colon leaves the
// e-mail empty.
bool Account(const std::string& text, std::vector<AccountOption>& accounts) {
  size_t first = text.find(':');
  if (first == std::string::npos || first == 0) return false;
  size_t second = text.find(':', first + 1);
  AccountOption a;
  a.name = text.substr(0, first);
  a.password = text.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) a.email = text.substr(second + 1);
  accounts.push_back(a);
  return true;
}

// LOW..HIGH, both signed decimal, LOW <= HIGH.
bool Games(const std::string& text, StoreSettings& store) {
  // "-5..10" has its dots at 2, giving "-5" and the text from 4, "10". Both ends belong to the
  // range, so "7..7" names one game. The store's settings are written only after both numbers and
  // their order have passed.
  const size_t dots = text.find("..");
  long long low, high;
  if (dots == std::string::npos || !ToInt(text.substr(0, dots), INT32_MIN, INT32_MAX, &low) ||
      !ToInt(text.substr(dots + 2), INT32_MIN, INT32_MAX, &high) || low > high)
    return false;
  store.lowestGame = static_cast<int32_t>(low);
  store.highestGame = static_cast<int32_t>(high);
  return true;
}

// Looks a word up in a small table of modes. The match is exact, case included, and an unknown
// word leaves `mode` as it was.
template <typename Mode>
bool OneOf(const std::string& text, const std::map<std::string, Mode>& modes, Mode* mode) {
  auto it = modes.find(text);
  if (it == modes.end()) return false;
  *mode = it->second;
  return true;
}

// Stores one option and returns whether name and value were both good. In the form `ToInt(...) &&
// (field = v, true)` the field is assigned only after the range check, and the comma makes the
// result true even when the stored value is 0. `listed` belongs to ParseOptions and carries over
// from call to call.
bool Apply(const std::string& name, const std::string& value, ServiceOptions& o, bool& listed) {
  long long v;
  if (name == "--router-port") return Port(value, &o.ports.router);
  if (name == "--frontend-port") return Port(value, &o.ports.frontEnd);
  if (name == "--http-port") return Port(value, &o.ports.http);
  if (name == "--frontend") {
    // The first --frontend drops whatever list the configuration held before; later ones append,
    // which keeps the command line's order. After --no-frontends `listed` is already set and the
    // list already empty, so a following --frontend simply adds to it.
    if (!listed) o.config.frontEnds.clear();
    listed = true;
    o.config.listLive = false;
    return FrontEnd(value, o.config);
  }
  // The text is assigned before it is checked, so a refused address is left in the field;
  // ParseOptions then fails and the options are not used. --address below works the same way.
  if (name == "--public-address") return !(o.ports.publicAddress = value).empty() && DottedAddress(value);
  if (name == "--report-interval-ms") return ToInt(value, 1, 600000, &v) && (o.store.reportIntervalMs = int(v), true);
  if (name == "--frontend-expiry-ms") return ToInt(value, 1, 3600000, &v) && (o.store.liveWithinMs = int(v), true);
  // The whole unsigned 32-bit range is open, and as ToInt reads prefixes the value can also be
  // given in hexadecimal.
  if (name == "--router-value") return ToInt(value, 0, 0xFFFFFFFFll, &v) && (o.config.routerValue = uint32_t(v), true);
  if (name == "--account") return Account(value, o.accounts);
  if (name == "--reset-password") return Account(value, o.resets);
  if (name == "--page") {
    // Split at the first '=', so the file's name may contain more of them: "3=a=b" is game 3 and
    // file "a=b". The file is read later by LoadPages; if a game is given twice, the later file
    // replaces the earlier one.
    size_t eq = value.find('=');
    if (eq == std::string::npos || !ToInt(value.substr(0, eq), INT32_MIN, INT32_MAX, &v)) return false;
    o.pageFiles.push_back({static_cast<int32_t>(v), value.substr(eq + 1)});
    return true;
  }
  if (name == "--address") return !(o.ports.address = value).empty() && DottedAddress(value);
  if (name == "--database") return !(o.store.path = value).empty();
  if (name == "--commit-window-ms") return ToInt(value, 0, 1000, &v) && (o.store.groupWindowMs = int(v), true);
  if (name == "--hash-iterations")
    return ToInt(value, 1, 10000000, &v) && (o.store.passwords.pbkdf2Iterations = uint32_t(v), true);
  // The limits are the named Argon2 constants, not numbers of this file, so the accepted range
  // follows them when they change.
  if (name == "--argon2-memory-kib")
    return ToInt(value, kArgon2MinMemoryKib, kArgon2MaxMemoryKib, &v) &&
           (o.store.passwords.argon2MemoryKib = uint32_t(v), true);
  if (name == "--hash-threads") return ToInt(value, 1, 64, &v) && (o.store.hashThreads = int(v), true);
  if (name == "--hash-wait-ms")
    return ToInt(value, 0, 3600000, &v) && (o.store.hashWaitMs = static_cast<unsigned long>(v), true);
  if (name == "--argon2-passes")
    return ToInt(value, 1, kArgon2MaxPasses, &v) && (o.store.passwords.argon2Passes = uint32_t(v), true);
  // Options that differ only in the field they set: each row pairs a name with a pointer to a
  // member of TransportSettings, and `o.transport.*b.bound` is that field of these options. A new
  // deadline needs a row here and a line in kUsage. The shared upper limit is the largest signed
  // 32-bit value, about 24.8 days in milliseconds.
  const struct {
    const char* option;
    unsigned long TransportSettings::*bound;
  } bounds[] = {{"--first-packet-ms", &TransportSettings::firstPacketMs},
                {"--packet-ms", &TransportSettings::packetMs},
                {"--http-ms", &TransportSettings::httpMs},
                {"--write-ms", &TransportSettings::writeMs},
                {"--idle-ms", &TransportSettings::idleMs},
                {"--keepalive-ms", &TransportSettings::keepAliveMs},
                {"--keepalive-interval-ms", &TransportSettings::keepAliveIntervalMs},
                {"--takeover-ms", &TransportSettings::takeoverMs}};
  for (const auto& b : bounds)
    if (name == b.option)
      return ToInt(value, 0, 0x7fffffff, &v) && (o.transport.*b.bound = static_cast<unsigned long>(v), true);
  if (name == "--max-connections")
    return ToInt(value, 1, 1000000, &v) && (o.transport.maxConnections = unsigned(v), true);
  if (name == "--max-per-address")
    return ToInt(value, 1, 1000000, &v) && (o.transport.maxPerAddress = unsigned(v), true);
  if (name == "--max-unknown-packets")
    return ToInt(value, 0, 1000, &v) && (o.transport.maxUnknownPackets = unsigned(v), true);
  // The parentheses hold an assignment of the comparison `value == "on"`: "off" stores false, yet
  // the option is still accepted because of the `true` after the comma.
  if (name == "--count-loopback")
    return (value == "on" || value == "off") && (o.transport.countLoopback = value == "on", true);
  // The same table for the counts of ThrottleLimits, which sit one level deeper, in
  // o.transport.throttle. All of them accept 0.
  const struct {
    const char* option;
    unsigned ThrottleLimits::*count;
  } counts[] = {{"--free-failures", &ThrottleLimits::freeFailures},
                {"--account-lock-after", &ThrottleLimits::accountLockAfter},
                {"--address-lock-after", &ThrottleLimits::addressLockAfter},
                {"--free-registrations", &ThrottleLimits::freeRegistrations},
                {"--registration-lock-after", &ThrottleLimits::registrationLockAfter}};
  for (const auto& c : counts)
    if (name == c.option) return ToInt(value, 0, 1000000, &v) && (o.transport.throttle.*c.count = unsigned(v), true);
  if (name == "--failure-delay-ms")
    return ToInt(value, 0, 60000, &v) && (o.transport.throttle.delayMs = unsigned(v), true);
  // Starts at 1, unlike the delay above: a window of no length is refused.
  if (name == "--throttle-window-ms")
    return ToInt(value, 1, 0x7fffffff, &v) && (o.transport.throttle.windowMs = static_cast<unsigned long>(v), true);
  if (name == "--threads") return ToInt(value, 1, 64, &v) && (o.transport.threads = unsigned(v), true);
  if (name == "--stats-file") return !(o.statsFile = value).empty();
  if (name == "--ready-file") return !(o.readyFile = value).empty();
  // 0 is accepted and means no such end, since ShouldEnd acts on both this and --lifetime-ms only
  // when they are above 0.
  if (name == "--exit-after-uploads") return ToInt(value, 0, 1 << 30, &v) && (o.exitAfterUploads = int(v), true);
  // At most 2^30 ms, about 12.4 days. That fits an int and stays below the 49.7 days after which
  // GetTickCount wraps, so the unsigned difference in ShouldEnd still reaches the limit when the
  // counter wraps in between.
  if (name == "--lifetime-ms") return ToInt(value, 0, 1 << 30, &v) && (o.lifetimeMs = int(v), true);
  if (name == "--games") return Games(value, o.store);
  // Mode is deduced from the last argument alone, since a braced list gives the compiler nothing
  // to deduce a map's type from.
  if (name == "--store-check")
    return OneOf(value,
                 {{"quick", StoreSettings::Check::kQuick},
                  {"full", StoreSettings::Check::kFull},
                  {"none", StoreSettings::Check::kNone}},
                 &o.store.check);
  if (name == "--backup") return !(o.backupTo = value).empty();
  if (name == "--board-games") return ToInt(value, 1, 1000, &v) && (o.page.gamesPerPage = int(v), true);
  if (name == "--board-players") return ToInt(value, 1, 1000, &v) && (o.page.playersPerGame = int(v), true);
  if (name == "--account-scores") return ToInt(value, 1, 10000, &v) && (o.page.scoresPerAccount = int(v), true);
  if (name == "--page-refresh-ms") return ToInt(value, 0, 3600000, &v) && (o.page.refreshMs = unsigned(v), true);
  // At least 1, so the queue can always be given room for one waiting request.
  if (name == "--page-queue") return ToInt(value, 1, 100000, &v) && (o.page.queue = unsigned(v), true);
  // No name matched. ParseOptions reports this just like a bad value, with the name and the value
  // after it.
  return false;
}

}  // namespace

// Repeating an option that sets a single field lets the last one win, while --account,
// --reset-password, --page and --frontend collect their values in order. `error` is written only
// when the result is false.
bool ParseOptions(const std::vector<std::string>& args, ServiceOptions* options, std::string* error) {
  bool listed = false;
  // Set before the loop so that --database can replace it. The backup check at the end therefore
  // sees a path even when none was given.
  options->store.path = kDefaultDatabase;
  for (size_t i = 0; i < args.size(); ++i) {
    // The one option without a value, so it is handled before Apply, which expects a pair. It also
    // discards the entries of any --frontend given before it.
    if (args[i] == "--no-frontends") {
      options->config.frontEnds.clear();
      options->config.listLive = false;
      listed = true;
      continue;
    }
    // The bounds test comes first, so a name at the very end fails without a read past the
    // arguments. The next argument is taken as the value whatever it looks like: "--ready-file
    // --games" names a file "--games".
    if (i + 1 >= args.size() || !Apply(args[i], args[i + 1], *options, listed)) {
      *error = "bad option: " + args[i] + (i + 1 < args.size() ? " " + args[i + 1] : "");
      return false;
    }
    // Skips the value just used; the loop's own step then moves to the next name.
    ++i;
  }
  // Players cannot reach 127.0.0.1 of another machine: a service listening beyond loopback says
  // where they reach it.
  if (options->ports.address == "0.0.0.0" && options->ports.publicAddress.empty()) {
    *error = "--address 0.0.0.0 listens beyond loopback: give --public-address, the address players reach";
    // Judged after the loop because the two options may come in either order.
    return false;
  }
  // SQLite's online backup cannot read a server's database (and would take the URL for a file's
  // name); the error never repeats the URL, which may hold a password.
  if (!options->backupTo.empty() && IsPostgresUrl(options->store.path)) {
    *error = "--backup copies an SQLite database; back up a PostgreSQL database with pg_dump";
    return false;
  }
  return true;
}

}  // namespace score_service
