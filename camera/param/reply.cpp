/*
 * Parses the reply with jansson over a cleared record, so unparsable text leaves zeros.
 */
#include "camera/param/reply.h"

#include <jansson.h>

#include <cstring>

#include "camera/param/dovetta.h"

namespace dovetta {

int DecodeReply(const Entry& e, const char* reply, uint8_t* record, size_t size) {
  memset(record, 0, size);
  json_error_t error;
  json_t* root = json_loads(reply, 0, &error);
  // A failed parse gives a null root, which this call and json_decref accept.
  const json_t* value = json_object_get(root, "stValue");
  int rc = value != nullptr ? ReadValue(e, value, record, size) : RMCONFC_ERR_REPLY;
  json_decref(root);
  return rc;
}

}  // namespace dovetta
