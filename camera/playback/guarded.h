// How an export runs its body: an exception becomes the export's failure code.
#pragma once

namespace vidrosa {

template <class F>
int Guarded(int failure, F&& body) {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace vidrosa
