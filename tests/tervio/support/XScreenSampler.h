// What an onlooker sees of the screen while the program is busy: a thread of the test's own, on a
// connection of its own to the X server, reads a rectangle of the screen at a steady pace, however
// long the program keeps its GUI thread. The program's drawing counts only once it has reached
// the server, as for the operator.
#pragma once
#include <QImage>
#include <QRect>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace xscreen {

struct Frame {
    QImage image;          // the rectangle as the screen shows it
    std::string topName;   // the name of the top-level window on top at the rectangle's centre
};

// The rectangle `area` of the screen as the X server has it now, and the window on top there, read
// on a connection of its own; a null image without a display.
Frame read(QRect area);

class Sampler {
public:
    // Starts reading `area` (screen coordinates) every `periodMs`.
    Sampler(QRect area, int periodMs);
    ~Sampler();
    // False when the display could not be opened.
    bool running() const { return display_ != nullptr; }
    // Stops the reading and hands over the frames, in the order they were read.
    std::vector<Frame> stop();

private:
    void run();
    void* display_ = nullptr;
    QRect area_;
    int periodMs_;
    std::atomic<bool> stop_{false};
    std::vector<Frame> frames_;
    std::thread thread_;
};

}  // namespace xscreen
