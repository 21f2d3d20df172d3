// The connection's turn, which one exchange at a time holds: taken again by its holder, waited
// for by another thread until it is given back or the wait runs out, and free again once its
// holder's thread has ended without giving it back.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "protocol/service_connection.h"

using namespace scorelink;

namespace {

// Takes the turn on a thread of its own and runs `then` there, holding it.
template <class Then>
std::thread HolderThread(ServiceConnection& connection, HANDLE taken, Then then) {
  return std::thread([&connection, taken, then] {
    ASSERT_TRUE(connection.TakeTurn(1000));
    SetEvent(taken);
    then();
  });
}

TEST(ExchangeTurn, TheHolderTakesItAgainAndOnlyItsLastGiveBackFreesIt) {
  ServiceConnection connection;
  ASSERT_TRUE(connection.TakeTurn(0));
  ASSERT_TRUE(connection.TakeTurn(0));
  connection.GiveBackTurn();
  bool other = true;
  std::thread([&] { other = connection.TakeTurn(0); }).join();
  EXPECT_FALSE(other) << "still held once";
  connection.GiveBackTurn();
  std::thread([&] {
    other = connection.TakeTurn(0);
    connection.GiveBackTurn();
  }).join();
  EXPECT_TRUE(other);
}

TEST(ExchangeTurn, AnotherThreadWaitsUntilTheTurnIsGivenBackOrItsWaitEnds) {
  ServiceConnection connection;
  HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder = HolderThread(connection, taken, [&] {
    WaitForSingleObject(release, 5000);
    connection.GiveBackTurn();
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(taken, 5000));

  EXPECT_FALSE(connection.TakeTurn(50)) << "held elsewhere for longer than the wait";
  connection.GiveBackTurn();  // not the holder's: changes nothing
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    got = connection.TakeTurn(5000);
    if (got) connection.GiveBackTurn();
  });
  SetEvent(release);
  waiter.join();
  holder.join();
  EXPECT_TRUE(got);
  CloseHandle(taken);
  CloseHandle(release);
}

TEST(ExchangeTurn, ATurnWhoseHolderEndedGoesToTheNextThreadAtOnce) {
  ServiceConnection connection;
  HANDLE taken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE end = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder = HolderThread(connection, taken, [&] { WaitForSingleObject(end, 5000); });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(taken, 5000));

  // The holder ends while this thread waits, and also before a later thread asks.
  // The wait is far longer than the test waits: taken when the holder ended, not at its end.
  std::atomic<bool> got{false};
  HANDLE returned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread waiter([&] {
    got = connection.TakeTurn(60000);
    SetEvent(returned);
  });
  SetEvent(end);
  holder.join();
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(returned, 5000));
  waiter.join();
  EXPECT_TRUE(got);
  CloseHandle(returned);
  CloseHandle(taken);
  CloseHandle(end);
}

}  // namespace
