/*
 * scorelink.h - the game-side interface of the score service (scorelink.dll).
 *
 * Six plain C functions with the C calling convention (__cdecl), exported by name,
 * undecorated. Link against libscorelink.dll.a (MinGW) or load the DLL with
 * LoadLibrary and look the names up with GetProcAddress.
 *
 * Calling order for a game:
 *   1. Load the library.
 *   2. Optionally call zqGameScoreEnable (the service is enabled once the DLL is loaded).
 *   3. Call zqGameScoreInit with the game's numeric identifier. It shows the modal login
 *      window on the calling thread and returns when the window closes.
 *   4. Show zqGameScoreGetErrorString(result) when the result is not 0.
 *   5. Call zqGameScoreUpload for each score.
 *   zqGameScoreLoginAndRegister and zqGameScoreTick may be called at any time.
 *
 * Threading rules:
 *   - zqGameScoreInit blocks its caller while the login window is open; the window runs its own
 *     message loop on that thread. COM/OLE are initialised on that thread (once per thread) just
 *     before the window is made; a call that returns at once (service switched off, session
 *     already initialised, another instance running) leaves the thread untouched.
 *   - The session's worker thread may go on after the window has closed (for instance while it
 *     tries the next server, or serves a login asked for later) and shares the connection with
 *     the uploads: one request and its reply go at a time, and another waits for its turn.
 *   - zqGameScoreUpload blocks until the server answers or about 60 seconds have passed; behind
 *     another request (the worker's login, another thread's upload) it first waits its turn,
 *     for at most as long again. It returns -1 at once while no server is connected yet.
 *   - zqGameScoreEnable, zqGameScoreLoginAndRegister, zqGameScoreGetErrorString and
 *     zqGameScoreTick may be called from any thread and never block.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SCORELINK_BUILDING)
#define SCORELINK_API
#else
#define SCORELINK_API __declspec(dllimport)
#endif
#define SCORELINK_CALL __cdecl

/* Result codes returned by zqGameScoreInit (it produces 0, 1 and 4). */
enum {
  ZQ_RESULT_OK = 0,        /* no error */
  ZQ_RESULT_RUNNING = 1,   /* another instance runs for this game */
  ZQ_RESULT_NO_SERVER = 2, /* cannot connect to the server */
  ZQ_RESULT_RESTART = 3,   /* the game must be restarted */
  ZQ_RESULT_INTERNAL = 4,  /* internal error: configuration missing or unreadable */
  ZQ_RESULT_EXIT = 5       /* exit the program */
};

/* Switches the service on (non-zero) or off (0). Off: zqGameScoreInit returns 0 without a window
   and zqGameScoreUpload returns -1. The connection is kept. */
SCORELINK_API void SCORELINK_CALL zqGameScoreEnable(int enable);

/* Starts the session for a game and shows the login window; returns a result code. Returns 0 at
   once when disabled or already initialised, 1 at once when another instance of this (non-zero)
   game identifier runs. */
SCORELINK_API int SCORELINK_CALL zqGameScoreInit(int gameId);

/* Signals a request to the session worker: 0 = log in with the name and password last entered in
   the login window, 1 = notice. Returns -1 for any other index, else the system's result of
   signalling (non-zero on success). */
SCORELINK_API int SCORELINK_CALL zqGameScoreLoginAndRegister(int request);

/* Uploads a score for the logged-in account. -1: disabled, no connection, or no server connected
   yet; 1: accepted by the server; 0: refused, wrong answer or no answer. */
SCORELINK_API int SCORELINK_CALL zqGameScoreUpload(int score);

/* Text of a result code: a constant NUL-terminated GBK (code page 936) string owned by the DLL. */
SCORELINK_API const char* SCORELINK_CALL zqGameScoreGetErrorString(int code);

/* Does nothing. */
SCORELINK_API void SCORELINK_CALL zqGameScoreTick(void);

#ifdef __cplusplus
}
#endif
