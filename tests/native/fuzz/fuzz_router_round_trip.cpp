// The score service's router reply read by the client: the client frames it as one whole packet
// and lists the service's front-ends (at most 255, each host as its 16-byte field carries it) with
// their ports in the service's order. The router value agrees whenever the list has at most one
// entry; with more, the client reads offset 23, inside the second entry's host field.
#include <memory>
#include <vector>

#include "fuzz_check.h"
#include "protocol/block_buffer.h"
#include "protocol/byte_codec.h"
#include "protocol/packet_framing.h"
#include "protocol/router_reply.h"
#include "protocol/server_codec.h"

using namespace scorelink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const uint32_t routerValue = in.U32();
  size_t count = in.Byte();
  if (count == 255) count += in.Byte() % 64;  // past what one count byte can say
  std::vector<FrontEndEntry> frontEnds(count);
  for (auto& f : frontEnds) {
    f.host = in.Text(24);
    f.port = in.U16();
  }
  const std::string reply = RouterReplyPacket(frontEnds, routerValue);

  BlockBuffer received;
  FUZZ_CHECK(received.Append(reply.data(), static_cast<int32_t>(reply.size())));
  uint32_t length = 0;
  FUZZ_CHECK(InspectFrame(received, &length) == FrameState::kWhole);
  FUZZ_CHECK(length == reply.size());
  std::unique_ptr<unsigned char[]> packet(new unsigned char[length]);
  FUZZ_CHECK(received.Read(static_cast<int32_t>(length), packet.get()));

  RouterList list;
  FUZZ_CHECK(ParseRouterReply(packet.get(), static_cast<int>(length), &list));
  const size_t listed = count > 255 ? 255 : count;
  FUZZ_CHECK(list.entries.size() == listed);
  for (size_t i = 0; i < listed; ++i) {
    // The field keeps 15 bytes and a NUL; the client's text ends at the first NUL.
    std::string host = frontEnds[i].host.substr(0, kRouterHostSize - 1);
    host = host.substr(0, host.find('\0'));
    FUZZ_CHECK(list.entries[i].host == host);
    FUZZ_CHECK(list.entries[i].port == frontEnds[i].port);
  }
  if (listed <= 1) {
    FUZZ_CHECK(list.routerValue == routerValue);
  } else {
    FUZZ_CHECK(list.routerValue == GetU32LE(packet.get() + kRouterValueOffset));
  }
  return 0;
}
