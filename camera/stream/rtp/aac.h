// AAC configuration: the AudioSpecificConfig that describes an AAC track to a receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pellium::rtp {

// Index of a sampling rate in the AAC rate table, or -1 when it is not one of them.
int aac_rate_index(int sample_rate);

// AudioSpecificConfig for AAC LC at that rate and channel count; empty when the rate is
// not above 0. Rates outside the table use the explicit 24-bit form.
std::vector<uint8_t> aac_config_from_params(int sample_rate, int channels);

// AudioSpecificConfig read from an ADTS header (the first 7 bytes of an ADTS frame);
// empty when the bytes are not one.
std::vector<uint8_t> aac_config_from_adts(const uint8_t* data, size_t len);

// The configuration of a track: its extra data when that is an AudioSpecificConfig,
// else one made from an ADTS header in the extra data, else from rate and channels.
std::vector<uint8_t> aac_track_config(const uint8_t* extradata, size_t size, int sample_rate, int channels);

}  // namespace pellium::rtp
