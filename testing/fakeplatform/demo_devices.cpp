// The demo school's simulated devices: its Hikvision and Dahua recorders with the four cameras
// of each recorder's canteen on their channels, and its Hikvision and Dahua cameras, as the
// platform knows them; recordings of the last two days, alarms in the recorders' logs, smart
// events and motion detection set up.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "platform/devsim/devicefile.h"
#include "testing/fakeplatform/DemoDevices.h"

namespace fakeplatform {

namespace {

constexpr int kRecorderChannels = 4;
constexpr const char* kRecorderId = "DS-7608NI-K2-001";
constexpr const char* kDahuaRecorderId = "DH-NVR4108-003";

devsim::WeekSchedule Daytime(bool enabled) {
  devsim::WeekSchedule week;
  week.enabled = enabled;
  for (devsim::DaySchedule& day : week.days) day.segments = {{8 * 3600, 18 * 3600, 0}};
  return week;
}

devsim::EventSetup Event(std::vector<devsim::Point> region, uint32_t actions) {
  devsim::EventSetup e;
  e.enabled = true;
  e.actions = actions;
  e.schedule = Daytime(true);
  e.region = std::move(region);
  e.sensitivity = 50;
  return e;
}

const std::vector<devsim::Point> kMiddleLine = {{0.5f, 0.f}, {0.5f, 1.f}};
const std::vector<devsim::Point> kWholePicture = {{0.02f, 0.02f}, {0.98f, 0.02f}, {0.98f, 0.98f}, {0.02f, 0.98f}};

std::string ProtocolOf(int brand) {
  switch (brand) {
    case 1: return "dahua";
    case 2: return "hikvision";
    case 3: return "own";
    default: return "other";
  }
}

devsim::DateTime Offset(const devsim::DateTime& t, int64_t seconds) {
  return devsim::FromSeconds(devsim::ToSeconds(t) + seconds);
}

devsim::DateTime Day(const devsim::DateTime& t, int h, int m, int s) {
  devsim::DateTime d = t;
  d.hour = h;
  d.minute = m;
  d.second = s;
  return d;
}

}  // namespace

namespace {

// An alarm of a day: the channel's index on the recorder, the event, its start and length.
struct Alarm {
  int channel;
  const char* event;
  int h, m, s, length;
  const char* text;
};

// Yesterday and today: a six-minute recording every hour from 08:00 to 17:00 on every channel,
// the day's alarms (start and end) and the recorder's power-on, as far as `now` has come.
void AddDays(devsim::Device* d, const devsim::DateTime& now, const std::vector<Alarm>& alarms,
             const std::function<std::string(const devsim::Channel&, const devsim::DateTime&)>& fileName) {
  const devsim::DateTime today = Day(now, 0, 0, 0);
  for (const devsim::DateTime& day : {Offset(today, -86400), today}) {
    for (const devsim::Channel& c : d->channels) {
      for (int hour = 8; hour < 18; ++hour) {
        devsim::Recording r;
        r.channel = c.number;
        r.start = Day(day, hour, 0, 0);
        r.end = Offset(r.start, 360);
        if (now < r.end) continue;
        r.file = fileName(c, r.start);
        r.media = c.video;
        r.type = hour == 12 ? "motion" : "schedule";
        d->recordings.push_back(r);
      }
    }
    for (const Alarm& a : alarms) {
      if (static_cast<size_t>(a.channel) >= d->channels.size()) continue;
      devsim::LogEntry start;
      start.time = Day(day, a.h, a.m, a.s);
      start.event = a.event;
      start.channel = d->channels[static_cast<size_t>(a.channel)].number;
      start.text = a.text;
      devsim::LogEntry end = start;
      end.start = false;
      end.time = Offset(start.time, a.length);
      end.text.clear();
      for (const devsim::LogEntry& e : {start, end}) {
        if (!(now < e.time)) d->log.push_back(e);
      }
    }
    devsim::LogEntry boot;
    boot.time = Day(day, 7, 55, 0);
    boot.kind = devsim::LogKind::kOperation;
    boot.event = "power on";
    if (!(now < boot.time)) d->log.push_back(boot);
  }
}

// A recorder as the platform knows it, with the cameras of its area (at most four, those of
// `firstBrand` first) on its channels from its first channel number.
devsim::Device Recorder(const DemoSchool& school, const SchoolHost& host, const char* brand, const char* model,
                        int firstBrand, const std::vector<std::string>& clips, size_t clipOffset,
                        std::map<int, std::string>* clipOfCamera) {
  devsim::Device d;
  d.brand = brand;
  d.address = host.ip;
  d.port = host.port;
  d.serial = host.id;
  d.model = model;
  d.name = host.name;
  d.accounts = {{host.account, host.pwd}};
  d.ipChannelStart = host.startChannel;
  d.ipChannelSlots = host.channels;
  d.disks = {{1907729, 1184220, devsim::DiskState::kOk}};
  std::vector<const SchoolCamera*> cameras;
  for (int pass = 0; pass < 2; ++pass) {
    for (const SchoolCamera& c : school.cameras) {
      if (c.areaId == host.areaId && (c.brand == firstBrand) == (pass == 0)) cameras.push_back(&c);
    }
  }
  if (cameras.size() > kRecorderChannels) cameras.resize(kRecorderChannels);
  for (size_t i = 0; i < cameras.size(); ++i) {
    const SchoolCamera& cam = *cameras[i];
    devsim::Channel c;
    c.number = host.startChannel + static_cast<int>(i);
    c.ip = true;
    c.name = cam.position;
    c.remote = {cam.ip, cam.port, cam.account, cam.pwd, ProtocolOf(cam.brand), true};
    c.video = clips[(i + clipOffset) % clips.size()];
    (*clipOfCamera)[cam.id] = c.video;
    c.recordSchedule = Daytime(true);
    d.channels.push_back(c);
  }
  return d;
}

// Every camera of the school of one brand, each reached on its own.
void AddCameras(const DemoSchool& school, int brand, const char* brandName, const char* model,
                const std::vector<std::string>& clips, const std::map<int, std::string>& clipOfCamera, size_t* next,
                std::vector<devsim::Device>* devices) {
  for (const SchoolCamera& cam : school.cameras) {
    if (cam.brand != brand) continue;
    devsim::Device d;
    d.brand = brandName;
    d.kind = devsim::DeviceKind::kCamera;
    d.address = cam.ip;
    d.port = cam.port;
    d.serial = std::string(model) + "-" + std::to_string(cam.id);
    d.model = model;
    d.name = cam.name;
    d.accounts = {{cam.account, cam.pwd}};
    d.analogChannels = 1;
    d.analogStart = 1;
    d.ipChannelSlots = 0;
    devsim::Channel c;
    c.number = 1;
    c.name = cam.name;
    auto known = clipOfCamera.find(cam.id);
    c.video = known != clipOfCamera.end() ? known->second : clips[(*next)++ % clips.size()];
    d.channels.push_back(c);
    devices->push_back(std::move(d));
  }
}

}  // namespace

std::vector<devsim::Device> DemoDevices(const DemoSchool& school, const devsim::DateTime& now,
                                        const std::vector<std::string>& clips) {
  std::vector<devsim::Device> devices;
  if (clips.empty()) return devices;
  std::map<int, std::string> clipOfCamera;

  for (const SchoolHost& host : school.hosts) {
    if (host.id != kRecorderId) continue;
    // The canteen's cameras, Hikvision ones first.
    devsim::Device d = Recorder(school, host, "hikvision", "DS-7608NI-K2", 2, clips, 0, &clipOfCamera);
    const char* abilities[kRecorderChannels][8] = {
        {"lineCrossing", "intrusion", "faceDetection", "defocus", "sceneChange"},
        {"fastMoving", "regionEntrance", "regionExiting", "loitering", "peopleGathering", "parking",
         "unattendedBaggage", "objectRemoval"},
        {"intrusion", "lineCrossing"},
        {},
    };
    for (size_t i = 0; i < d.channels.size(); ++i) {
      for (const char* a : abilities[i]) {
        if (a) d.channels[i].abilities.push_back(a);
      }
    }
    if (d.channels.size() >= 3) {
      d.channels[0].events["lineCrossing"] = Event(kMiddleLine, devsim::kActionMonitor | devsim::kActionCenter);
      d.channels[1].events["fastMoving"] = Event(kWholePicture, devsim::kActionMonitor | devsim::kActionAudio);
      d.channels[1].events["regionEntrance"] = Event(kWholePicture, devsim::kActionCenter);
      d.channels[2].events["intrusion"] = Event(kWholePicture, devsim::kActionMonitor);
    }
    AddDays(&d, now,
            {
                {0, "lineCrossing", 9, 12, 5, 30, "是否误报：否"},
                {1, "fastMoving", 10, 20, 0, 12, ""},
                {2, "intrusion", 14, 3, 10, 45, "是否误报：否"},
                {0, "lineCrossing", 15, 30, 0, 8, "是否误报：是"},
                {1, "regionEntrance", 16, 45, 30, 20, ""},
                {1, "loitering", 17, 10, 0, 60, ""},
            },
            [](const devsim::Channel& c, const devsim::DateTime& t) {
              char file[64];
              std::snprintf(file, sizeof file, "ch%02d_%04d%02d%02d%02d0000", c.number, t.year, t.month, t.day,
                            t.hour);
              return std::string(file);
            });
    devices.push_back(std::move(d));
  }

  for (const SchoolHost& host : school.hosts) {
    if (host.id != kDahuaRecorderId) continue;
    // The second canteen's cameras on channels 1 to 4, Dahua ones first; motion detection set up
    // on the kitchen and the dining hall, one channel recording by hand.
    devsim::Device d = Recorder(school, host, "dahua", "DH-NVR4108-4KS2", 1, clips, 2, &clipOfCamera);
    for (devsim::Channel& c : d.channels) {
      devsim::EventSetup motion = Event({}, devsim::kActionMonitor | devsim::kActionAudio);
      motion.enabled = c.number != 2;
      motion.gridRows = 18;
      motion.gridCols = 22;
      motion.grid.assign(18, (1u << 22) - 1);
      c.events["motion"] = motion;
      c.abilities = {"motion"};
    }
    if (d.channels.size() >= 4) d.channels[3].recordMode = devsim::RecordMode::kManual;
    AddDays(&d, now,
            {
                {0, "motion", 9, 40, 0, 25, ""},
                {1, "motion", 11, 5, 30, 40, ""},
                {0, "motion", 12, 10, 0, 15, ""},
                {2, "motion", 16, 20, 10, 30, ""},
            },
            [](const devsim::Channel& c, const devsim::DateTime& t) {
              const devsim::DateTime e = Offset(t, 360);
              char file[96];
              std::snprintf(file, sizeof file, "/mnt/dvr/%04d-%02d-%02d/%03d/dav/%02d/%02d.%02d.%02d-%02d.%02d.%02d[R].dav",
                            t.year, t.month, t.day, c.number, t.hour, t.hour, t.minute, t.second, e.hour, e.minute,
                            e.second);
              return std::string(file);
            });
    devices.push_back(std::move(d));
  }

  // The school's Hikvision and Dahua cameras, each reached on its own.
  size_t next = 0;
  AddCameras(school, 2, "hikvision", "DS-2CD2T47", clips, clipOfCamera, &next, &devices);
  AddCameras(school, 1, "dahua", "DH-IPC-HFW2431S", clips, clipOfCamera, &next, &devices);
  return devices;
}

bool WriteDemoDevices(const std::string& dir, int clipSeconds, std::string* file, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(dir) / "media", ec);
  if (ec) {
    if (error) *error = dir + ": " + ec.message();
    return false;
  }
  // The clips stay from one demo to the next; only the device file follows the clock. Missing
  // ones are made side by side.
  std::vector<std::string> clips;
  std::vector<std::thread> makers;
  std::vector<std::string> failures(kRecorderChannels);
  for (int variant = 0; variant < kRecorderChannels; ++variant) {
    const std::string name = "media/clip" + std::to_string(variant) + "-" + std::to_string(clipSeconds) + "s.ts";
    clips.push_back(name);
    const std::filesystem::path path = std::filesystem::path(dir) / name;
    if (std::filesystem::exists(path, ec)) continue;
    makers.emplace_back([variant, clipSeconds, path, name, &failures] {
      const std::string bytes = DemoRecordingTs(variant, clipSeconds);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
      out.close();
      if (bytes.empty() || !out) {
        failures[static_cast<size_t>(variant)] = name + " could not be made with the ffmpeg tool";
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
      }
    });
  }
  for (std::thread& t : makers) t.join();
  for (const std::string& f : failures) {
    if (!f.empty()) {
      if (error) *error = f;
      return false;
    }
  }
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  const devsim::DateTime now{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                             local.tm_hour,        local.tm_min,     local.tm_sec};
  const std::string path = (std::filesystem::path(dir) / "devices.json").string();
  const DemoSchool school;
  if (!devsim::WriteDeviceFile(path, DemoDevices(school, now, clips), error)) return false;
  const std::string streams = (std::filesystem::path(dir) / "streams.txt").string();
  std::ofstream list(streams, std::ios::trunc);
  for (const DemoStream& stream : DemoStreams(school, clips)) {
    list << stream.port << ' ' << stream.name << ' ' << stream.clip << '\n';
  }
  list.close();
  if (!list) {
    if (error) *error = streams + " could not be written";
    return false;
  }
  if (file) *file = path;
  return true;
}

std::vector<DemoStream> DemoStreams(const DemoSchool& school, const std::vector<std::string>& clips) {
  std::vector<DemoStream> streams;
  if (clips.empty()) return streams;
  size_t next = 0;
  for (const SchoolCamera& camera : school.cameras) {
    // Hikvision and Dahua cameras play from the simulated devices.
    if (camera.brand == 1 || camera.brand == 2) continue;
    const std::string& clip = clips[next++ % clips.size()];
    for (int id : camera.streamServers) {
      for (const SchoolStreamServer& server : school.streamServers) {
        if (server.id != id || !(server.type & 1) || !(server.type & (4 | 8))) continue;
        const std::string suffix = (server.type & 8) ? "_1080P" : "_480P";
        streams.push_back(DemoStream{server.port,
                                     "live/" + std::to_string(camera.areaId) + "-" + std::to_string(camera.id) + suffix,
                                     clip});
      }
    }
  }
  return streams;
}

}  // namespace fakeplatform
