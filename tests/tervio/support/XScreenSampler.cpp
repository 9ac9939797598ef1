#include "XScreenSampler.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>

namespace xscreen {
namespace {

Display* asDisplay(void* d) { return static_cast<Display*>(d); }

// The picture of `area` of the root window; a null image when it could not be read.
QImage readArea(Display* d, const QRect& area) {
    XImage* x = XGetImage(d, DefaultRootWindow(d), area.x(), area.y(), static_cast<unsigned>(area.width()),
                          static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    if (!x) return {};
    QImage img(area.size(), QImage::Format_RGB32);
    if (x->bits_per_pixel == 32 && x->byte_order == LSBFirst) {
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(img.scanLine(y), x->data + static_cast<ptrdiff_t>(y) * x->bytes_per_line,
                        static_cast<size_t>(area.width()) * 4);
    } else {
        for (int y = 0; y < area.height(); ++y)
            for (int px = 0; px < area.width(); ++px) {
                const unsigned long p = XGetPixel(x, px, y);
                img.setPixel(px, y, 0xff000000u | static_cast<QRgb>(p & 0xffffff));
            }
    }
    XDestroyImage(x);
    return img;
}

// The name of the child of the root window (a top-level window, with no window manager to frame
// it) that the screen shows at `at`.
std::string topNameAt(Display* d, QPoint at) {
    Window root = DefaultRootWindow(d), child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(d, root, root, at.x(), at.y(), &x, &y, &child) || child == 0) return {};
    char* name = nullptr;
    std::string result;
    if (XFetchName(d, child, &name) && name) result = name;
    if (name) XFree(name);
    return result;
}

}  // namespace

// A connection for each reading: one kept to the end of the process would outlive the test's
// own X server.
Frame read(QRect area) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {};
    Frame frame{readArea(d, area), topNameAt(d, area.center())};
    XCloseDisplay(d);
    return frame;
}

Sampler::Sampler(QRect area, int periodMs) : display_(XOpenDisplay(nullptr)), area_(area), periodMs_(periodMs) {
    if (display_) thread_ = std::thread([this] { run(); });
}

Sampler::~Sampler() {
    stop();
    if (display_) XCloseDisplay(asDisplay(display_));
}

std::vector<Frame> Sampler::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return std::move(frames_);
}

void Sampler::run() {
    Display* d = asDisplay(display_);
    auto next = std::chrono::steady_clock::now();
    while (!stop_) {
        frames_.push_back({readArea(d, area_), topNameAt(d, area_.center())});
        next += std::chrono::milliseconds(periodMs_);
        std::this_thread::sleep_until(next);
    }
}

}  // namespace xscreen
