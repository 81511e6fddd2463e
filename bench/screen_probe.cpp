#include "screen_probe.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <stdexcept>

namespace silvar::bench {

struct ScreenProbe::Connection {
    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
};

ScreenProbe::ScreenProbe() : c_(std::make_unique<Connection>()) {
    int screen = 0;
    c_->xcb = xcb_connect(nullptr, &screen);
    if (!c_->xcb || xcb_connection_has_error(c_->xcb))
        throw std::runtime_error("no X display to watch");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_->xcb));
    for (int i = 0; i < screen; ++i) xcb_screen_next(&it);
    c_->root = it.data->root;
}

ScreenProbe::~ScreenProbe() {
    if (c_->xcb) xcb_disconnect(c_->xcb);
}

uint64_t ScreenProbe::Fingerprint(const ScreenRect& r) {
    if (r.Empty()) return 0;
    xcb_get_image_cookie_t cookie =
        xcb_get_image(c_->xcb, XCB_IMAGE_FORMAT_Z_PIXMAP, c_->root, static_cast<int16_t>(r.x),
                      static_cast<int16_t>(r.y), static_cast<uint16_t>(r.width),
                      static_cast<uint16_t>(r.height), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(c_->xcb, cookie, nullptr);
    if (!reply) return 0;
    const uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    // FNV-1a over 8-byte words: fast enough for a sample every few ms.
    uint64_t h = 1469598103934665603ULL;
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        __builtin_memcpy(&w, data + i, 8);
        h = (h ^ w) * 1099511628211ULL;
    }
    for (; i < length; ++i) h = (h ^ data[i]) * 1099511628211ULL;
    std::free(reply);
    return h == 0 ? 1 : h;
}

}  // namespace silvar::bench
