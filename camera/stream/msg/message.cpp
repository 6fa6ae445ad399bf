#include "camera/stream/msg/message.h"

#include <fcntl.h>
#include <jansson.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/stream/runtime/library.h"
#include "camera/stream/runtime/sockets.h"
#include "camera/stream/runtime/tunables.h"

namespace pellium {

void avm_msg_envelope::free_body() {
  free(body);
  body = nullptr;
}

char* avm_msg_envelope::take_body() {
  char* b = body;
  body = nullptr;
  return b;
}

int avm_msg_send(int fd, const avmc_msghead& head_in, const char* body, const char* file_path, int budget_ms) {
  avmc_msghead head = head_in;
  if (head.length > tun::kMaxBodyBytes) return -1;
  if (head.length != 0 && body == nullptr) return -1;
  int file = -1;
  uint64_t file_size = 0;
  head.attached = 0;
  if (file_path != nullptr && *file_path != '\0') {
    file = open(file_path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (file >= 0 && fstat(file, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= UINT32_MAX) {
      file_size = static_cast<uint64_t>(st.st_size);
      head.attached = static_cast<uint32_t>(file_size);
    } else if (file >= 0) {
      close(file);
      file = -1;
    }
  }
  uint8_t raw[kMsgHeadSize];
  avm_msghead_encode(head, raw);
  int rc = 0;
  if (avm_send_all(fd, raw, sizeof raw, budget_ms) != static_cast<int>(sizeof raw)) rc = -1;
  if (rc == 0 && head.length > 0 && avm_send_all(fd, body, head.length, budget_ms) != static_cast<int>(head.length)) {
    rc = -1;
  }
  if (rc == 0 && file >= 0) {
    uint64_t left = file_size;
    char piece[tun::kFilePieceBytes];
    while (left > 0 && rc == 0) {
      ssize_t n = read(file, piece, static_cast<size_t>(std::min<uint64_t>(left, sizeof piece)));
      if (n <= 0) {
        rc = -1;  // the file shrank: the announced length can no longer be kept
        break;
      }
      if (avm_send_all(fd, piece, static_cast<size_t>(n), budget_ms) != n) rc = -1;
      left -= static_cast<uint64_t>(n);
    }
  }
  if (file >= 0) close(file);
  return rc;
}

int avm_msg_send_head(int fd, uint8_t type, int32_t code, const char* user, const char* password,
                      const char* devid, int budget_ms) {
  avmc_msghead head;
  head.type = type;
  head.code = code;
  avm_msg_fill_names(&head, user, password, devid);
  return avm_msg_send(fd, head, nullptr, nullptr, budget_ms);
}

int avm_msg_recv_head(int fd, avmc_msghead* head, int budget_ms) {
  uint8_t raw[kMsgHeadSize];
  if (avm_recv_exact(fd, raw, sizeof raw, budget_ms) != static_cast<int>(sizeof raw)) return -1;
  return avm_msghead_decode(raw, head) ? 0 : -1;
}

int avm_msg_recv(int fd, avm_msg_envelope* env, int budget_ms) {
  env->free_body();
  env->attachment.clear();
  if (avm_msg_recv_head(fd, &env->head, budget_ms) != 0) return -1;
  const avmc_msghead& h = env->head;
  if (h.length > 0) {
    // The length field has 24 bits, so a body is at most 16 MiB.
    env->body = static_cast<char*>(malloc(static_cast<size_t>(h.length) + 1));
    if (env->body == nullptr) return -1;
    if (avm_recv_exact(fd, env->body, h.length, budget_ms) != static_cast<int>(h.length)) {
      env->free_body();
      return -1;
    }
    env->body[h.length] = '\0';
  }
  if (h.attached > 0) {
    if (h.attached > tun::kMaxAttachmentBytes) {
      env->free_body();
      return -1;
    }
    std::string path = avm_downdir() + "/" + std::to_string(fd);
    int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
      env->free_body();
      return -1;
    }
    uint64_t left = h.attached;
    char piece[tun::kFilePieceBytes];
    bool ok = true;
    while (left > 0) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, sizeof piece));
      if (avm_recv_exact(fd, piece, n, budget_ms) != static_cast<int>(n) || write(out, piece, n) != static_cast<ssize_t>(n)) {
        ok = false;
        break;
      }
      left -= n;
    }
    close(out);
    if (!ok) {
      unlink(path.c_str());
      env->free_body();
      return -1;
    }
    env->attachment = path;
  }
  return 0;
}

int avm_reply_retval(const char* json) {
  if (json == nullptr || *json == '\0') return -1;
  json_error_t err;
  json_t* root = json_loads(json, 0, &err);
  if (root == nullptr) return -1;
  json_t* v = json_object_get(root, "nRetVal");
  int rc = json_is_integer(v) ? static_cast<int>(json_integer_value(v)) : -1;
  json_decref(root);
  return rc;
}

}  // namespace pellium
