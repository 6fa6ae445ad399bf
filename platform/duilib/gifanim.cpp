#include "platform/duilib/gifanim.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <sys/stat.h>

#include <algorithm>
#include <cwchar>

#include "platform/duilib/render.h"
#include "platform/win32/text.h"

namespace DuiLib {

namespace {
constexpr int kMaxSide = 4096;
constexpr int kMinDelayMs = 20;
}  // namespace

// The animation and where it stands. Time runs only when the control moves it on, so the
// frames follow the window's timers (and a test's virtual clock).
class GifFrames {
 public:
  ~GifFrames() { Clear(); }

  bool Load(const std::string& file) {
    Clear();
    struct stat st;
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;  // never a pipe or a device
    int w = 0, h = 0;
    if (!gdk_pixbuf_get_file_info(file.c_str(), &w, &h) || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
      return false;
    GError* err = nullptr;
    m_anim = gdk_pixbuf_animation_new_from_file(file.c_str(), &err);
    if (!m_anim) {
      if (err) g_error_free(err);
      return false;
    }
    m_width = gdk_pixbuf_animation_get_width(m_anim);
    m_height = gdk_pixbuf_animation_get_height(m_anim);
    Reset();
    return m_surface != nullptr;
  }

  void Reset() {
    if (!m_anim) return;
    if (m_iter) g_object_unref(m_iter);
    m_iter = nullptr;
    m_elapsedUs = 0;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start{0, 0};
    m_iter = gdk_pixbuf_animation_get_iter(m_anim, &start);
    G_GNUC_END_IGNORE_DEPRECATIONS
    Convert();
  }

  // Moves on to the next frame; false for a still picture.
  bool Advance() {
    int delay = Delay();
    if (!m_iter || delay < 0) return false;
    m_elapsedUs += static_cast<int64_t>(delay) * 1000;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal t;
    t.tv_sec = static_cast<glong>(m_elapsedUs / 1000000);
    t.tv_usec = static_cast<glong>(m_elapsedUs % 1000000);
    gboolean changed = gdk_pixbuf_animation_iter_advance(m_iter, &t);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (changed) Convert();
    return true;
  }

  // Milliseconds the current frame stays; -1 for a still picture.
  int Delay() const {
    if (!m_iter) return -1;
    int d = gdk_pixbuf_animation_iter_get_delay_time(m_iter);
    return d < 0 ? -1 : std::max(d, kMinDelayMs);
  }

  cairo_surface_t* Surface() const { return m_surface; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }

 private:
  void Clear() {
    if (m_surface) cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    if (m_iter) g_object_unref(m_iter);
    m_iter = nullptr;
    if (m_anim) g_object_unref(m_anim);
    m_anim = nullptr;
  }

  void Convert() {
    GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(m_iter);
    if (!pb) return;
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int channels = gdk_pixbuf_get_n_channels(pb), rowstride = gdk_pixbuf_get_rowstride(pb);
    bool alpha = gdk_pixbuf_get_has_alpha(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    if (!m_surface || cairo_image_surface_get_width(m_surface) != w || cairo_image_surface_get_height(m_surface) != h) {
      if (m_surface) cairo_surface_destroy(m_surface);
      m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    cairo_surface_flush(m_surface);
    unsigned char* dst = cairo_image_surface_get_data(m_surface);
    int dstride = cairo_image_surface_get_stride(m_surface);
    for (int y = 0; y < h; ++y) {
      const guchar* s = src + static_cast<size_t>(y) * rowstride;
      auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstride);
      for (int x = 0; x < w; ++x, s += channels) {
        uint32_t a = alpha && channels >= 4 ? s[3] : 255;
        d[x] = (a << 24) | ((s[0] * a / 255) << 16) | ((s[1] * a / 255) << 8) | (s[2] * a / 255);
      }
    }
    cairo_surface_mark_dirty(m_surface);
  }

  GdkPixbufAnimation* m_anim = nullptr;
  GdkPixbufAnimationIter* m_iter = nullptr;
  cairo_surface_t* m_surface = nullptr;
  int64_t m_elapsedUs = 0;
  int m_width = 0;
  int m_height = 0;
};

CGifAnimUI::CGifAnimUI() = default;

CGifAnimUI::~CGifAnimUI() {
  if (m_pManager) m_pManager->KillTimer(this, kFrameTimer);
}

LPCTSTR CGifAnimUI::GetClass() const { return _T("GifAnimUI"); }

LPVOID CGifAnimUI::GetInterface(LPCTSTR pstrName) {
  if (pstrName && std::wcscmp(pstrName, DUI_CTR_GIFANIM) == 0) return static_cast<CGifAnimUI*>(this);
  return CControlUI::GetInterface(pstrName);
}

SIZE CGifAnimUI::GetImageSize() const {
  SIZE s;
  if (m_frames) {
    s.cx = m_frames->Width();
    s.cy = m_frames->Height();
  }
  return s;
}

void CGifAnimUI::DoInit() {
  if (m_bIsAutoPlay) PlayGif();
}

bool CGifAnimUI::LoadFrames() {
  if (m_bLoaded) return m_frames != nullptr;
  m_bLoaded = true;
  if (m_sBkImage.IsEmpty()) return false;
  TDrawInfo info;
  info.Parse(m_sBkImage);
  auto frames = std::make_unique<GifFrames>();
  if (!frames->Load(win32::WideToUtf8(CPaintManagerUI::ResolveResourceFile(info.sImageName).str()))) return false;
  m_frames = std::move(frames);
  if (m_bIsAutoSize) {
    SetFixedWidth(m_frames->Width());
    SetFixedHeight(m_frames->Height());
  }
  return true;
}

void CGifAnimUI::ScheduleNext() {
  if (!m_pManager || !m_frames) return;
  int delay = m_frames->Delay();
  if (delay < 0) {
    m_pManager->KillTimer(this, kFrameTimer);
    return;
  }
  m_pManager->SetTimer(this, kFrameTimer, static_cast<UINT>(delay));
}

void CGifAnimUI::PlayGif() {
  if (m_bIsPlaying || !m_pManager) return;
  if (!LoadFrames()) return;
  m_bIsPlaying = true;
  ScheduleNext();
}

void CGifAnimUI::PauseGif() {
  if (!m_bIsPlaying) return;
  m_bIsPlaying = false;
  if (m_pManager) m_pManager->KillTimer(this, kFrameTimer);
}

void CGifAnimUI::StopGif() {
  PauseGif();
  if (m_frames) m_frames->Reset();
  m_nFramePosition = 0;
  Invalidate();
}

void CGifAnimUI::SetVisible(bool bVisible) {
  CControlUI::SetVisible(bVisible);
  if (!IsVisible()) {
    StopGif();
  } else if (m_bIsAutoPlay) {
    PlayGif();
  }
}

void CGifAnimUI::SetInternVisible(bool bVisible) {
  CControlUI::SetInternVisible(bVisible);
  if (!IsVisible()) {
    StopGif();
  } else if (m_bIsAutoPlay) {
    PlayGif();
  }
}

void CGifAnimUI::SetBkImage(LPCTSTR pStrImage) {
  if (m_sBkImage == (pStrImage ? pStrImage : L"")) return;
  bool playing = m_bIsPlaying;
  StopGif();
  m_frames.reset();
  m_bLoaded = false;
  m_sBkImage = pStrImage;
  if ((playing || m_bIsAutoPlay) && m_pManager && IsVisible()) PlayGif();
  Invalidate();
}

void CGifAnimUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
  if (!pstrName || !pstrValue) return;
  std::wstring n(pstrName);
  if (n == L"bkimage") SetBkImage(pstrValue);
  else if (n == L"autoplay") SetAutoPlay(ParseBoolValue(pstrValue));
  else if (n == L"autosize") SetAutoSize(ParseBoolValue(pstrValue));
  else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CGifAnimUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_TIMER && event.wParam == kFrameTimer) {
    if (m_bIsPlaying && m_frames && m_frames->Advance()) {
      ++m_nFramePosition;
      Invalidate();
      ScheduleNext();
    }
    return;
  }
  CControlUI::DoEvent(event);
}

void CGifAnimUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  if (!::IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
  PaintBkColor(hDC);
  if (!m_frames) LoadFrames();
  if (m_frames && m_frames->Surface()) {
    cairo_t* cr = win32::DcCairo(hDC);
    int w = m_rcItem.right - m_rcItem.left, h = m_rcItem.bottom - m_rcItem.top;
    if (cr && w > 0 && h > 0) {
      cairo_save(cr);
      cairo_rectangle(cr, m_rcItem.left, m_rcItem.top, w, h);
      cairo_clip(cr);
      cairo_translate(cr, m_rcItem.left, m_rcItem.top);
      cairo_scale(cr, static_cast<double>(w) / m_frames->Width(), static_cast<double>(h) / m_frames->Height());
      cairo_set_source_surface(cr, m_frames->Surface(), 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
    }
  }
  PaintBorder(hDC);
}

}  // namespace DuiLib
