#include "tests/webapi/LogCapture.h"

std::vector<LoggedLine> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::queued() const {
  std::vector<std::string> out;
  for (const LoggedLine& l : lines()) {
    if (l.queued) out.push_back(l.text);
  }
  return out;
}

std::vector<std::string> LogCapture::file() const {
  std::vector<std::string> out;
  for (const LoggedLine& l : lines()) {
    if (!l.queued) out.push_back(l.text);
  }
  return out;
}

std::string LogCapture::all() const {
  std::string out;
  for (const LoggedLine& l : lines()) out += l.text + "\n";
  return out;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
}

void LogCapture::Add(bool queued, int level, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({queued, level, text});
}
