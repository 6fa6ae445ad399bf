// The reply to a live or recorded stream request: {"nRetVal":0,"szMsg":[{...}, ...]} with
// one description per elementary stream.
#pragma once

#include <cstddef>
#include <vector>

#include "camera/stream/pellium.h"

struct json_t;

namespace pellium {

// One stream description object ("codec_type", "codec_id", "nSampleRate", ...); members
// that are missing or not integers read as 0.
avmc_strminfo avm_stream_info_from_json(json_t* description);

// Parses a reply body. 0 with the descriptions (at most 16 are kept) and the receive
// buffer size they call for; a negative "nRetVal" as it is and a positive one negated;
// AVM_ERR_REQUEST for a body that is not such a reply.
int avm_parse_stream_reply(const char* body, std::vector<avmc_strminfo>* streams, size_t* buffer_size);

}  // namespace pellium
