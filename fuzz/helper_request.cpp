// The helper's request decoder, which reads what any local user may send to
// a root process: whatever the bytes, it decodes or refuses without reading
// out of bounds, and what it decodes encodes back to exactly those bytes
// (strict: one encoding per request). The frame reader hands out payloads
// that are exactly the frames' contents and never more than the limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/posix/helper_protocol.h"

namespace protocol = zavik::platform::posix::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  if (const auto request = protocol::decodeRequest(bytes, &why)) {
    FUZZ_CHECK(protocol::encode(*request) == bytes);
    FUZZ_CHECK(request->routes.size() <= protocol::kMaxRoutes);
    FUZZ_CHECK(request->name.size() <= protocol::kMaxTextBytes);
  } else {
    FUZZ_CHECK(!why.empty());
  }
  if (const auto reply = protocol::decodeReply(bytes)) FUZZ_CHECK(protocol::encode(*reply) == bytes);
  if (const auto event = protocol::decodeEvent(bytes)) FUZZ_CHECK(protocol::encode(*event) == bytes);

  // The same bytes as a stream of frames, in two pieces.
  protocol::FrameReader reader(4096);
  reader.append(bytes.substr(0, size / 2));
  std::size_t handed = 0;
  while (auto payload = reader.next()) handed += payload->size() + protocol::kFrameHeaderBytes;
  reader.append(bytes.substr(size / 2));
  while (auto payload = reader.next()) {
    FUZZ_CHECK(payload->size() <= 4096);
    handed += payload->size() + protocol::kFrameHeaderBytes;
  }
  FUZZ_CHECK(reader.broken() || handed + reader.pending() == size);
  return 0;
}
