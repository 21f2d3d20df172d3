// Sessions, packets and sub-packets: plain reference counts and default hooks.
#include <wirekit/packet.h>

#include <wirekit/session.h>
#include <wirekit/sub_packet.h>

#include <gtest/gtest.h>

namespace {

class Session : public KSessionImplBase {
 public:
  using KSessionImplBase::LowestPacketLength;
};

// Counts go from 1 to 2 for the packet and to 3 for the sub-packet, and repeated releases give the
// same number again. The objects live on the stack, so a Release that deleted them would be fatal.
TEST(PacketTest, CountStartsAtOneAndReleaseOnlyReportsIt) {
  Session session;
  KPacketImplBase packet(&session);
  EXPECT_EQ(2, packet.AddRef());
  EXPECT_EQ(2, packet.Release());
  EXPECT_EQ(2, packet.Release());

  KSubPacketImplBase sub(7);
  EXPECT_EQ(2, sub.AddRef());
  EXPECT_EQ(3, sub.AddRef());
  EXPECT_EQ(3, sub.Release());
  EXPECT_EQ(3, sub.Release());
}

TEST(PacketTest, PacketKeepsItsSessionAndFindsNothingByDefault) {
  Session first, second;
  KPacketImplBase packet(&first);
  KSessionImplBase* seen = nullptr;
  packet.GetSession(seen);
  EXPECT_EQ(&first, seen);
  packet.SetSession(&second);
  packet.GetSession(seen);
  EXPECT_EQ(&second, seen);

  KSubPacketImplBase sub(3);
  EXPECT_EQ(0, packet.AddPacket(&sub, 3));
  EXPECT_EQ(0, packet.RemovePacket(3));
  // Starts out non-null so that the check can tell an untouched pointer from one set to null. The
  // result of 0 also shows that the AddPacket above stored nothing that can be found.
  KSubPacketImplBase* found = &sub;
  EXPECT_EQ(0, packet.FindPacket(3, found));
  EXPECT_EQ(&sub, found);
}

TEST(PacketTest, SubPacketCarriesItsIdentifierAndOwner) {
  KSubPacketImplBase plain;
  EXPECT_EQ(0, plain.ID());
  KSubPacketImplBase sub(7);
  EXPECT_EQ(7, static_cast<unsigned short>(sub));
  EXPECT_EQ(nullptr, sub.GetOwner());
  // The largest value an unsigned short holds comes back whole, so no identifier bits are lost.
  sub.ID(0xFFFF);
  EXPECT_EQ(0xFFFF, sub.ID());
  KPacketImplBase packet(nullptr);
  sub.SetOwner(&packet);
  EXPECT_EQ(&packet, sub.GetOwner());
}

TEST(PacketTest, SessionDefaults) {
  Session session;
  EXPECT_EQ(4u, Session::LowestPacketLength());
  EXPECT_EQ(0u, session.GetMinPacketSize());
  KPacketImplBase packet(&session);
  // Preset for the same reason: GetPacket returns 0 and must leave the caller's pointer as it was.
  KPacketImplBase* held = &packet;
  EXPECT_EQ(0, session.GetPacket(held));
  EXPECT_EQ(&packet, held);
  EXPECT_EQ(0, session.SetPacket(&packet));
}

}  // namespace
