/*
 * Sorts FFmpeg and system error codes into the few causes a player reports, and names those causes
 * with fixed strings.
 */
#include "platform/media/errors.h"

#include <cerrno>

extern "C" {
#include <libavutil/error.h>
}

namespace media {

const char* PlayerErrorName(PlayerError e) {
  switch (e) {
    case PlayerError::kNone: return "none";
    case PlayerError::kUnreachable: return "unreachable";
    case PlayerError::kRefused: return "refused";
    case PlayerError::kUnauthorized: return "unauthorized";
    case PlayerError::kNotFound: return "not found";
    case PlayerError::kTimeout: return "timeout";
    case PlayerError::kUnsupported: return "unsupported";
    case PlayerError::kLost: return "lost";
    case PlayerError::kOther: return "other";
  }
  // Reached only by a value outside the enum, so callers always get a string and never null.
  return "other";
}

// The deadline is tested first because a call cut short may return any code, which would hide the
// real cause. Otherwise rc alone decides: HTTP 401 and 403 give kUnauthorized, 404 gives
// kNotFound, and 400, other 4xx and 5xx give kRefused.
PlayerError ErrorFromAv(int rc, bool deadline) {
  if (deadline) return PlayerError::kTimeout;
  switch (rc) {
    case AVERROR(ECONNREFUSED):
    case AVERROR_HTTP_SERVER_ERROR:
    case AVERROR_HTTP_BAD_REQUEST:
    case AVERROR_HTTP_OTHER_4XX:
      return PlayerError::kRefused;
    case AVERROR(ENETUNREACH):
    case AVERROR(EHOSTUNREACH):
    case AVERROR(EADDRNOTAVAIL):
    case AVERROR(ENETDOWN):
      return PlayerError::kUnreachable;
    case AVERROR(ETIMEDOUT):
      return PlayerError::kTimeout;
    case AVERROR_HTTP_UNAUTHORIZED:
    case AVERROR_HTTP_FORBIDDEN:
    case AVERROR(EACCES):
    case AVERROR(EPERM):
      return PlayerError::kUnauthorized;
    case AVERROR_HTTP_NOT_FOUND:
    case AVERROR(ENOENT):
    case AVERROR_STREAM_NOT_FOUND:
      return PlayerError::kNotFound;
    case AVERROR_INVALIDDATA:
    case AVERROR_PROTOCOL_NOT_FOUND:
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_DECODER_NOT_FOUND:
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS):
      return PlayerError::kUnsupported;
    // End of stream counts as a lost connection, like a reset; a caller for whom the end is normal
    // must test for it before calling.
    case AVERROR_EOF:
    case AVERROR(ECONNRESET):
    case AVERROR(EPIPE):
      return PlayerError::kLost;
    default:
      return PlayerError::kOther;
  }
}

}  // namespace media
