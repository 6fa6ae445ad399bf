// The two exported functions. Checks fail with std::exception and their message becomes the
// result; anything else (an automation failure) gives the general message. Either way the
// caller's pointer keeps what it held, and the spreadsheet application has quit on return.
#include <exception>

#include "examparser/ExcelHelper.h"
#include "examparser/TabulonExports.h"

namespace {

enum class Worker { kCameras, kExam };

std::string RunExport(const char* path, std::shared_ptr<CIntlgnExlInfo>& out, Worker worker) {
  std::string error;
  try {
    tabulon::CExcelHelper helper;
    try {
      if (worker == Worker::kCameras) {
        helper.RunCameraWorker(path);
        out = helper.cameraResult();
      } else {
        helper.RunExamWorker(path);
        out = helper.examResult();
      }
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "excl解析， 未知异常!";
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "excl解析， 未知异常!";
  }
  return error;
}

}  // namespace

std::string GetCamInfo(const char* path, std::shared_ptr<CIntlgnExlInfo>& out) {
  return RunExport(path, out, Worker::kCameras);
}

std::string GetTestInfo(const char* path, std::shared_ptr<CIntlgnExlInfo>& out) {
  return RunExport(path, out, Worker::kExam);
}
