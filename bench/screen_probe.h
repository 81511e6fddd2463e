#pragma once
// Watching a screen from outside a program: a fingerprint of what a
// rectangle of the X screen shows now, to tell when a program has shown
// something, as a camera on the display would.
#include <cstdint>
#include <memory>

namespace silvar::bench {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
};

class ScreenProbe {
public:
    // Connects to the display of $DISPLAY; throws std::runtime_error when none.
    ScreenProbe();
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    // A hash of the pixels the rectangle shows; 0 for an empty rectangle or
    // when the server refuses it.
    uint64_t Fingerprint(const ScreenRect& rect);

private:
    struct Connection;
    std::unique_ptr<Connection> c_;
};

}  // namespace silvar::bench
