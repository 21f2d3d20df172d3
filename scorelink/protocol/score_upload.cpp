#include "protocol/score_upload.h"

namespace scorelink {
// The upload message is not built yet: nothing is sent and the upload counts as refused.
bool UploadScore(ServiceConnection&, int, int, const char*) { return false; }
}  // namespace scorelink
