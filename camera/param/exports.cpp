// The seven exports: one message channel per request, the request bodies and the mapping
// of every failure to its result.
#include <jansson.h>
#include <string.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "camera/param/dovetta.h"
#include "camera/param/reply.h"
#include "camera/param/sections.h"
#include "camera/stream/pellium.h"

using namespace dovetta;

namespace {

std::atomic<int> g_timeout_ms{RMCONFC_DEFAULT_TIMEOUT_MS};

struct Camera {
  const char* addr;
  unsigned short port;
  const char* user;
  const char* password;
  const char* devid;
};

// One request on a channel of its own. Returns the camera's code or the channel's error;
// `reply` receives the reply text (owned by the channel) for `use` to read before the
// channel closes.
template <typename Use>
int Exchange(const Camera& cam, const char* body, Use use) {
  const int timeout = g_timeout_ms.load(std::memory_order_relaxed);
  avmc_msgchn* ch = nullptr;
  int rc = libavmc_msgchn_open(&ch, cam.addr, cam.port, cam.user, cam.password, cam.devid, timeout);
  if (rc != 0) return rc;
  char* reply = nullptr;
  rc = libavmc_msgchn_sendmsg(ch, body, nullptr, &reply, nullptr, timeout);
  if (rc == 0) rc = reply != nullptr ? use(reply) : RMCONFC_ERR_NOREPLY;
  libavmc_msgchn_close(ch);
  return rc;
}

// GetEnv and QueryState: the reply is read into the record.
int Query(const Camera& cam, const Entry& e, const std::string& body, int size, void* record) {
  if (record == nullptr || size < static_cast<int>(e.size)) return RMCONFC_ERR_SIZE;
  return Exchange(cam, body.c_str(), [&](const char* reply) {
    return DecodeReply(e, reply, static_cast<uint8_t*>(record), static_cast<size_t>(size));
  });
}

// SetEnv and SysCtrl: {"<kind>": {"<name>": value}} printed without indentation. Bodies
// may carry passwords: the text is wiped before it is freed.
int Change(const Camera& cam, const char* kind, const char* name, json_t* value, int unprintable) {
  json_t* root = json_pack("{s:{s:o}}", kind, name, value);  // takes the value
  char* body = root != nullptr ? json_dumps(root, 0) : nullptr;
  json_decref(root);
  if (body == nullptr) return unprintable;
  int rc = Exchange(cam, body, [](const char*) { return 0; });
  explicit_bzero(body, strlen(body));
  free(body);
  return rc;
}

}  // namespace

extern "C" {

DOVETTA_API int libkqavparam_init(void) { return 0; }

DOVETTA_API int libkqavparam_cleanup(void) { return 0; }

DOVETTA_API int libkqavparam_set_timeout(int timeout_ms) {
  g_timeout_ms.store(timeout_ms, std::memory_order_relaxed);
  return 0;
}

DOVETTA_API int librmconfc_env_get(const char* addr, unsigned short port, const char* user, const char* password,
                                   const char* devid, const char* section, int size, void* record) {
  const Entry* e = Lookup(Sections(), section);
  if (e == nullptr) return RMCONFC_ERR_NAME;
  const std::string body = std::string("{\"GetEnv\":{\"") + section + "\":{\"nChannel\":-1}}}";
  return Query({addr, port, user, password, devid}, *e, body, size, record);
}

DOVETTA_API int librmconfc_state_query(const char* addr, unsigned short port, const char* user,
                                       const char* password, const char* devid, const char* state, int size,
                                       void* record) {
  const Entry* e = Lookup(States(), state);
  if (e == nullptr) return 0;
  const std::string body = std::string("{\"QueryState\":{\"") + state + "\":{}}}";
  return Query({addr, port, user, password, devid}, *e, body, size, record);
}

DOVETTA_API int librmconfc_env_set(const char* addr, unsigned short port, const char* user, const char* password,
                                   const char* devid, const char* section, int size, const void* record) {
  const Entry* e = Lookup(Sections(), section);
  if (e == nullptr) return RMCONFC_ERR_NAME;
  if (record == nullptr || size < static_cast<int>(e->size)) return RMCONFC_ERR_SIZE;
  json_t* value = WriteValue(*e, static_cast<const uint8_t*>(record), static_cast<size_t>(size));
  if (value == nullptr) return RMCONFC_ERR_SIZE;
  return Change({addr, port, user, password, devid}, "SetEnv", section, value, RMCONFC_ERR_REPLY);
}

DOVETTA_API int librmconfc_syscontrol(const char* addr, unsigned short port, const char* user,
                                      const char* password, const char* devid, const char* command, int size,
                                      const void* record) {
  const Entry* e = Lookup(Commands(), command);
  if (e == nullptr) return RMCONFC_ERR_NAME;
  if (e->size != 0 && (record == nullptr || size != static_cast<int>(e->size))) return RMCONFC_ERR_SIZE;
  json_t* value = WriteValue(*e, static_cast<const uint8_t*>(record), static_cast<size_t>(size));
  if (value == nullptr) return RMCONFC_ERR_NAME;
  return Change({addr, port, user, password, devid}, "SysCtrl", command, value, RMCONFC_ERR_BODY);
}

}  // extern "C"
