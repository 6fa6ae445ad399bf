// CKqVideoView: the object behind a standalone view handle, one CKqD3DView.
#pragma once

#include <memory>

#include "camera/base/handles.h"
#include "camera/playback/library.h"
#include "camera/playback/view/d3d_view.h"

namespace vidrosa {

class CKqVideoView : public camlib::Object {
 public:
  CKqVideoView() : view(std::make_unique<CKqD3DView>()) {}
  uint32_t Kind() const override { return kKindVideoView; }

  std::unique_ptr<CKqD3DView> view;
};

}  // namespace vidrosa
