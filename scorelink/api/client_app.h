// The library's application object: one per process, constructed when the DLL is loaded.
#pragma once

namespace scorelink {

class ScoreClientApp {
 public:
  ScoreClientApp() = default;
  ScoreClientApp(const ScoreClientApp&) = delete;
  ScoreClientApp& operator=(const ScoreClientApp&) = delete;

  // OLE and COM for the calling thread, once per thread. Called just before the login window is
  // made, never earlier: the loader lock forbids doing it while the DLL is being loaded, and a
  // switched-off or already-initialised zqGameScoreInit must leave the game's thread alone.
  void InitThreadOle();
};

ScoreClientApp& TheApp();

}  // namespace scorelink
