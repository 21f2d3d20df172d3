// URL forming on any template: each "%d" becomes the game identifier in signed decimal, every
// other byte (another "%" sequence included) is copied as it is, and no "%d" is left over.
#include "config/download_url.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  const int32_t gameId = static_cast<int32_t>(in.U32());
  const std::string urlTemplate = in.Rest();
  const std::string url = scorelink::FormDownloadUrl(urlTemplate, gameId);
  const std::string id = std::to_string(gameId);

  size_t u = 0;
  for (size_t t = 0; t < urlTemplate.size(); ++t) {
    if (urlTemplate.compare(t, 2, "%d") == 0) {
      FUZZ_CHECK(url.compare(u, id.size(), id) == 0);
      u += id.size();
      ++t;
    } else {
      FUZZ_CHECK(u < url.size() && url[u] == urlTemplate[t]);
      ++u;
    }
  }
  FUZZ_CHECK(u == url.size());
  FUZZ_CHECK(url.find("%d") == std::string::npos);
  return 0;
}
