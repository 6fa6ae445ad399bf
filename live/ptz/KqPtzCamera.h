// One pan-tilt-zoom session with a 朔光 camera: the camera network library's PTZ commands to
// the camera's message channel, and the live request that tells whether the camera answers.
// Every call waits at most the session's time-out. A movement started and not stopped is
// stopped before the session ends, so that the camera never keeps turning on its own.
#pragma once

#include <cstdint>
#include <string>

class CKqPtzCamera {
 public:
  static constexpr int kDefaultPort = 3000;  // the camera's message channel
  static constexpr int kTimeoutMs = 2000;
  static constexpr int kPanTiltSpeed = 50;
  static constexpr int kZoomSpeed = 100;

  // Sets the libraries up and puts the camera's focus in its automatic mode ("af_mode" 2).
  CKqPtzCamera(std::string host, std::string user, std::string password, std::string streamName);
  // Stops a movement still under way, then gives the libraries back.
  ~CKqPtzCamera();
  CKqPtzCamera(const CKqPtzCamera&) = delete;
  CKqPtzCamera& operator=(const CKqPtzCamera&) = delete;

  // The live request: the library's result (-1 when the camera's streams cannot be read).
  int Login();

  int UpStart();
  int DownStart();
  int LeftStart();
  int RightStart();
  int ZoomAddStart();
  int ZoomDecStart();
  int UpStop();
  int DownStop();
  int LeftStop();
  int RightStop();
  int ZoomAddStop();
  int ZoomDecStop();
  int PresetCall();

  const std::string& Host() const { return m_host; }
  const std::string& User() const { return m_user; }
  const std::string& StreamName() const { return m_streamName; }
  // The stop of the movement under way, empty when none.
  const std::string& PendingStop() const { return m_pendingStop; }

  // Tests reach their fake camera on a port of their own.
  static void SetPortForTesting(uint16_t port);

 private:
  int Send(const char* command, int value);
  int Start(const char* command, const char* stop, int value);
  int StopMove(const char* command);

  long m_stream = 0;
  std::string m_host;
  uint16_t m_port;
  int m_channel = 0;
  std::string m_user;
  std::string m_password;  // never logged
  std::string m_streamName;
  std::string m_pendingStop;
};
