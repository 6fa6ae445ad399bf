// Catches what the platform client logs, from both loggers, for the life of the object.
#pragma once

#include <mutex>
#include <string>
#include <vector>

struct LoggedLine {
  bool queued;  // queued logger; otherwise the file logger
  int level;
  std::string text;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<LoggedLine> lines() const;
  std::vector<std::string> queued() const;  // texts of the queued logger
  std::vector<std::string> file() const;    // texts of the file logger
  // Everything logged, one text.
  std::string all() const;
  void clear();

  void Add(bool queued, int level, const std::string& text);

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedLine> lines_;
};
