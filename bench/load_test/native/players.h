// Players that a game would be: each asks the router for its front-ends, logs in on the first
// one and uploads its scores one at a time, waiting for each acknowledgement as the game does.
// All of them run at once on one epoll loop, bounded by a deadline.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace load_test {

struct PlayerSettings {
  std::string routerHost = "127.0.0.1";  // a dotted IPv4 address; front-ends are where it lists them
  uint16_t routerPort = 0;
  int players = 1;
  int uploads = 50;
  int paceMs = 0;  // each upload this long after the login or the acknowledgement before (0: at once)
  int32_t game = 31;
  std::string prefix = "load";  // account i is prefix + i, with a password and e-mail of its own
  int deadlineMs = 60000;       // for the whole run; a player still busy then fails
  pid_t killPid = 0;            // sent SIGKILL once killAfterAcks uploads are acknowledged
  long killAfterAcks = 0;
  int afterKillMs = 2000;  // how long the run goes on after the kill, at most
  // A login refused because the account is still logged in on another connection (code 6) is
  // tried again this many times, this long apart.
  int loginRetries = 5;
  int loginRetryMs = 50;
  // After its uploads a player keeps its connection open this long, as a game left running
  // does (0: it closes at once).
  int holdMs = 0;
};

std::string AccountName(const PlayerSettings& s, int player);
std::string Password(const PlayerSettings& s, int player);
// Unique per player: a score identifies its upload within the account.
int32_t Score(int player, int upload);

// What became of one upload that was sent. code 0: no acknowledgement came (in flight).
struct UploadRecord {
  int32_t game;
  std::string account;
  int32_t score;
  uint8_t code;
};

struct RunResult {
  int served = 0;                     // players that ended their part
  std::vector<std::string> failures;  // one line per player that did not
  std::vector<UploadRecord> uploads;
  std::vector<double> loginMs;        // router connect to login acknowledgement, per player
  std::vector<double> uploadMs;       // upload sent to its acknowledgement
  long acked = 0;                     // uploads acknowledged with 1
  long loginRetries = 0;              // logins refused as logged in elsewhere, then tried again
  double uploadSeconds = 0;           // first upload sent to last acknowledgement
  std::vector<std::string> landedOn;  // per player, the front-end it was sent to ("HOST:PORT")
  long long killedAtMs = 0;           // when the kill was sent, milliseconds since 1970
};

// The router's list, asked once (bounded by `deadlineMs`); false when no reply came.
bool AskRouter(const PlayerSettings& settings, std::vector<std::string>* entries);

// Registers every player's account (acknowledgement 1, or 2 for one that exists already).
RunResult RegisterPlayers(const PlayerSettings& settings);
// Router query, login and the uploads, for every player at once.
RunResult PlayAll(const PlayerSettings& settings);

}  // namespace load_test
