#include "login/protocol/Http.h"

#include <chrono>
#include <random>

#include "login/protocol/Requests.h"
#include "platform/win32/blockingcall.h"
#include "platform/sdk/xmlhttp/xmlhttp.h"

namespace login {
namespace {

thread_local int t_inFlight = 0;

// The status of one GET (0 when no reply came) and its body.
long Get(const std::wstring& address, std::wstring* body) {
  if (address.empty()) return 0;
  xmlhttp::XmlHttpRequest request;
  if (FAILED(request.open(L"Get", WithRandom(address, DrawRandom()))) ||
      FAILED(request.setRequestHeader(L"Content-Type", L"text/plain;charset=utf-8"))) {
    return 0;
  }
  // The callers sit on a user-interface thread (a sign-in, the token timer): a stalled service
  // must not freeze its windows while the request runs out its time-outs.
  HRESULT sent = E_FAIL;
  ++t_inFlight;
  try {
    win32::RunBlockingCall([&] { sent = request.send(); });
  } catch (...) {
    --t_inFlight;
    throw;
  }
  --t_inFlight;
  if (FAILED(sent) || request.readyState() != xmlhttp::kCompleted) return 0;
  if (body != nullptr && request.status() == 200) *body = request.responseText();
  return request.status();
}

}  // namespace

int DrawRandom() {
  thread_local std::minstd_rand generator(static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  return static_cast<int>(generator() % 10);
}

std::wstring HttpGetText(const std::wstring& address) {
  std::wstring body;
  return Get(address, &body) == 200 ? body : std::wstring();
}

bool ProbeServer(const std::wstring& address) { return Get(address, nullptr) == 200; }

bool RequestInFlight() { return t_inFlight > 0; }

}  // namespace login
