// The skin kit: include this one header.
#pragma once

#include "platform/duilib/base.h"
#include "platform/duilib/builder.h"
#include "platform/duilib/button.h"
#include "platform/duilib/container.h"
#include "platform/duilib/control.h"
#include "platform/duilib/edit.h"
#include "platform/duilib/gifanim.h"
#include "platform/duilib/label.h"
#include "platform/duilib/manager.h"
#include "platform/duilib/msgbox.h"
#include "platform/duilib/progress.h"
#include "platform/duilib/render.h"
#include "platform/duilib/scrollbar.h"
#include "platform/duilib/window.h"
#include "platform/duilib/winimplbase.h"
