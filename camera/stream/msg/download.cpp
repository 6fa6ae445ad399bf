// Recording download: one request, then data blocks attached to progress messages until a
// body with "nRetVal" ends the transfer.
#include <new>
#include <jansson.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/threads.h"
#include "camera/stream/runtime/tunables.h"
#include "camera/stream/msg/message.h"
#include "camera/stream/pellium.h"

using namespace pellium;

namespace {

struct DownloadState {
  std::mutex fd_mutex;
  int fd = -1;
  WorkerHandle worker;
  std::atomic<int> ended{0};
};

void Store(int32_t* field, int32_t v) { __atomic_store_n(field, v, __ATOMIC_RELEASE); }
int32_t Load(const int32_t* field) { return __atomic_load_n(field, __ATOMIC_ACQUIRE); }

void CloseFd(DownloadState* st) {
  std::lock_guard<std::mutex> lock(st->fd_mutex);
  avm_close_socket(st->fd);
  st->fd = -1;
}

void ReceiveThread(void* arg) {
  auto* rec = static_cast<avmc_download*>(arg);
  auto* st = static_cast<DownloadState*>(rec->state);
  int fd = st->fd;
  while (Load(&rec->stop) == 0) {
    avmc_msghead head;
    if (avm_msg_recv_head(fd, &head, tun::kDownloadReadMs) != 0) {
      Store(&rec->result, -1);
      break;
    }
    Store(&rec->progress, head.type);
    char* body = nullptr;
    if (head.length > 0) {
      body = static_cast<char*>(malloc(static_cast<size_t>(head.length) + 1));
      if (body == nullptr) {
        Store(&rec->result, AVM_ERR_NOMEM);
        break;
      }
      if (avm_recv_exact(fd, body, head.length, tun::kDownloadReadMs) != static_cast<int>(head.length)) {
        free(body);
        Store(&rec->result, -1);
        break;
      }
      body[head.length] = '\0';
    }
    uint8_t* data = nullptr;
    if (head.attached > 0) {
      if (head.attached > tun::kMaxDataBlockBytes) {  // never sized from the wire unchecked
        free(body);
        Store(&rec->result, -1);
        break;
      }
      data = static_cast<uint8_t*>(malloc(head.attached));
      if (data == nullptr) {
        free(body);
        Store(&rec->result, AVM_ERR_NOMEM);
        break;
      }
      if (avm_recv_exact(fd, data, head.attached, tun::kDownloadReadMs) != static_cast<int>(head.attached)) {
        free(body);
        free(data);
        Store(&rec->result, -1);
        break;
      }
    }
    int seek_to_head = 0;
    bool end = false;
    if (body != nullptr && strstr(body, "nRetVal") != nullptr) {
      Store(&rec->result, avm_reply_retval(body));
      end = true;
    } else if (body == nullptr || strstr(body, "seektohead") == nullptr) {
      Store(&rec->result, -1);
      end = true;
    } else {
      // Every block's body names "seektohead"; its value says whether this block starts
      // the file again. A body that does not parse counts as a restart.
      seek_to_head = 1;
      json_error_t err;
      json_t* root = json_loads(body, 0, &err);
      json_t* v = root != nullptr ? json_object_get(root, "seektohead") : nullptr;
      if (json_is_integer(v)) seek_to_head = json_integer_value(v) != 0;
      else if (json_is_boolean(v)) seek_to_head = json_is_true(v);
      json_decref(root);
    }
    free(body);
    if (!end && data != nullptr) rec->data_cb(rec, seek_to_head, data, static_cast<int>(head.attached));
    free(data);
    if (end) break;
  }
  Store(&rec->finished, 1);
  st->ended.store(1);
}

int Open(avmc_download* rec, const char* user, const char* password, const char* devid, const char* body_json,
         bool by_file, int timeout_ms) {
  auto* st = new (std::nothrow) DownloadState;
  if (st == nullptr) return AVM_ERR_NOMEM;
  int fd = avm_tcp_connect(rec->host, rec->port, timeout_ms);
  if (fd < 0) {
    delete st;
    return AVM_ERR_TCPCONNECT;
  }
  avm_set_nonblocking(fd, true);
  st->fd = fd;
  auto fail = [&](int rc) {
    CloseFd(st);
    delete st;
    return rc;
  };
  avmc_msghead head;
  head.type = AVM_MSG_JSON;
  head.length = static_cast<uint32_t>(strlen(body_json));
  avm_msg_fill_names(&head, user, password, devid);
  int rc = avm_msg_send(fd, head, body_json, nullptr, timeout_ms);
  if (rc != 0) return fail(rc);
  avm_msg_envelope reply;
  if (avm_msg_recv(fd, &reply, timeout_ms) != 0) return fail(AVM_ERR_NOREPLY);
  if (!reply.attachment.empty()) unlink(reply.attachment.c_str());
  if (reply.head.code != 0) return fail(reply.head.code);
  if (reply.body == nullptr) return fail(AVM_ERR_REQUEST);
  json_error_t err;
  json_t* root = json_loads(reply.body, 0, &err);
  if (root == nullptr) return fail(-1);
  json_t* ret = json_object_get(root, "nRetVal");
  int value = json_is_integer(ret) ? static_cast<int>(json_integer_value(ret)) : -1;
  if (value != 0) {
    json_decref(root);
    return fail(value);
  }
  if (by_file) {
    json_t* hi = json_object_get(root, "nBackupSize_H");
    json_t* lo = json_object_get(root, "nBackupSize_L");
    if (!json_is_integer(hi) || !json_is_integer(lo)) {
      json_decref(root);
      return fail(-1);
    }
    rec->total_size = (static_cast<uint64_t>(json_integer_value(hi)) << 32) +
                      static_cast<uint32_t>(json_integer_value(lo));
  } else if (!json_is_integer(json_object_get(root, "nTolSecs"))) {
    json_decref(root);
    return fail(-1);
  }
  json_decref(root);
  rec->state = st;
  if (!avm_worker_start(&st->worker, ReceiveThread, rec)) {
    rec->state = nullptr;
    return fail(AVM_ERR_RINGFULL);
  }
  return 0;
}

bool Prepare(avmc_download* rec) {
  rec->result = 0;
  rec->total_size = 0;
  rec->progress = 0;
  rec->finished = 0;
  rec->stop = 0;
  rec->state = nullptr;
  return true;
}

}  // namespace

extern "C" {

PELLIUM_API int libavmc_download_open(avmc_download* rec, const char* user, const char* password, const char* devid,
                                      const char* file, int start_time, int end_time, int timeout_ms) {
  if (rec == nullptr || user == nullptr || password == nullptr || file == nullptr || rec->data_cb == nullptr) {
    return AVM_ERR_ARG;
  }
  Prepare(rec);
  // Built with the JSON library so that a quote in a file name cannot change the request.
  json_t* spec = json_pack("{s:{s:{s:s,s:i,s:i}}}", "BackUpRecord", "backupbyfile", "szFileName", file, "nStTime",
                           start_time, "nEdTime", end_time);
  if (spec == nullptr) return AVM_ERR_ARG;
  char* body = json_dumps(spec, JSON_COMPACT);
  json_decref(spec);
  if (body == nullptr || strlen(body) > tun::kDownloadBodyMax) {
    free(body);
    return AVM_ERR_ARG;
  }
  int rc = Open(rec, user, password, devid, body, true, timeout_ms);
  free(body);
  return rc;
}

PELLIUM_API int libavmc_downloadcut_open(avmc_download* rec, const char* user, const char* password,
                                         const char* devid, const char* file, const char* cut_list,
                                         int timeout_ms) {
  if (rec == nullptr || user == nullptr || password == nullptr || file == nullptr || cut_list == nullptr ||
      rec->data_cb == nullptr) {
    return AVM_ERR_ARG;
  }
  Prepare(rec);
  // The cut list is the caller's JSON, inserted as it stands once it parses as JSON.
  json_error_t err;
  json_t* cuts = json_loads(cut_list, JSON_DECODE_ANY, &err);
  if (cuts == nullptr) return AVM_ERR_ARG;
  json_t* spec = json_pack("{s:{s:{s:s,s:o}}}", "BackUpRecord", "cuteditfile", "szFileName", file, "stCutList", cuts);
  if (spec == nullptr) return AVM_ERR_ARG;
  char* body = json_dumps(spec, JSON_COMPACT);
  json_decref(spec);
  if (body == nullptr) return AVM_ERR_NOMEM;
  int rc = Open(rec, user, password, devid, body, false, timeout_ms);
  free(body);
  return rc;
}

PELLIUM_API int libavmc_download_close(avmc_download* rec) {
  if (rec == nullptr) return -1;
  Store(&rec->stop, 1);
  auto* st = static_cast<DownloadState*>(rec->state);
  if (st == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(st->fd_mutex);
    avm_shutdown_socket(st->fd);
  }
  avm_worker_join(&st->worker);
  CloseFd(st);
  delete st;
  rec->state = nullptr;
  return 0;
}

}  // extern "C"
