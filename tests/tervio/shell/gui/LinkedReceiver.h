// A scripted receiver behind a stable link, as a USB receiver sits behind its
// /dev/serial/by-id/... name. Unplugged, its line hangs up and the link goes; plugged in again, a
// new pseudo-terminal comes behind the link, and the device library lists it (through
// SATIO_EXTRA_PORTS) beside the test's steady receiver.
#pragma once
#include "FakeReceiver.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

class LinkedReceiver {
public:
    // `link` is the name the settings give; `steadyPort` the other receiver the library lists.
    LinkedReceiver(std::string link, std::string steadyPort) : link_(std::move(link)), steadyPort_(std::move(steadyPort)) {
        std::filesystem::create_directories(std::filesystem::path(link_).parent_path());
        plugIn();
    }
    LinkedReceiver(const LinkedReceiver&) = delete;
    LinkedReceiver& operator=(const LinkedReceiver&) = delete;

    const std::string& link() const { return link_; }
    // The receiver behind the link; null while unplugged.
    fakereceiver::FakeReceiver* receiver() { return rx_.get(); }

    void plugIn() {
        rx_ = std::make_unique<fakereceiver::FakeReceiver>();
        ::setenv("SATIO_EXTRA_PORTS", (steadyPort_ + ":" + rx_->slavePath()).c_str(), 1);
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        std::filesystem::create_symlink(rx_->slavePath(), link_);
    }
    void unplug() {
        rx_->hangUp();
        rx_.reset();
        std::filesystem::remove(link_);
    }

private:
    std::string link_, steadyPort_;
    std::unique_ptr<fakereceiver::FakeReceiver> rx_;
};
