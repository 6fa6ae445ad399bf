// The demo school's simulated recorders and cameras (platform/devsim), consistent with the
// platform's records: the Hikvision recorder "DS-7608NI-K2-001" with the four cameras of its
// canteen on IP channels 33 to 36 and smart events set up, and the Dahua recorder
// "DH-NVR4108-003" with the four cameras of its canteen on channels 1 to 4 and motion detection
// set up; on both, six-minute recordings every hour from 08:00 to 17:00 of yesterday and today
// and alarms in the log (one of the Hikvision ones a false alarm); and every Hikvision and Dahua
// camera of the school as a camera of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/devsim/model.h"
#include "testing/fakeplatform/DemoSchool.h"

namespace fakeplatform {

// clips: media files (paths as the device file names them) for the channels' live pictures and
// recordings, used in turn. Only what has happened by `now` is on the devices.
std::vector<devsim::Device> DemoDevices(const DemoSchool& school, const devsim::DateTime& now,
                                        const std::vector<std::string>& clips);

// A live stream the school's stream servers offer: what the demo's stream server serves.
struct DemoStream {
  int port = 0;      // the stream server's RTMP port
  std::string name;  // "live/<area>-<camera>_480P" or "_1080P"
  std::string clip;  // a media file of `clips`
};

// One stream per live stream server of every camera that is no Hikvision or Dahua device, each
// camera with a clip of its own in turn: every such camera the school offers plays.
std::vector<DemoStream> DemoStreams(const DemoSchool& school, const std::vector<std::string>& clips);

// Writes dir/devices.json with the clips made in dir/media (kept from one run to the next) and
// the local time as now, and dir/streams.txt, a line "<port> <name> <clip>" per stream of
// DemoStreams; *file gets the device file's path.
bool WriteDemoDevices(const std::string& dir, int clipSeconds, std::string* file, std::string* error);

// A recording clip of MPEG-TS (H.264 with sound), made with the ffmpeg tool; empty when it fails.
std::string DemoRecordingTs(int variant, int seconds);

}  // namespace fakeplatform
