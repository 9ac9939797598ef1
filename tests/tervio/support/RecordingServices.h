#pragma once
// The main window's outside services replaced by recorders: the programs it starts or opens and
// the windows it asks to raise are noted, nothing is started.
#include "CommandServices.h"

#include <string>
#include <utility>
#include <vector>

struct RecordingPrograms : IProgramStarter {
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    std::vector<std::string> opened;
    std::vector<std::string> edited;
    bool Start(const std::string& program, const std::vector<std::string>& args) override {
        started.emplace_back(program, args);
        return true;
    }
    bool Open(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool Edit(const std::string& path, std::string& failed) override {
        failed.clear();
        edited.push_back(path);
        return true;
    }
};

// `found`: whether a window of the asked title is there to raise.
struct RecordingWindows : IWindowRaiser {
    std::vector<std::string> asked;
    bool found = false;
    bool Raise(const std::string& title) override {
        asked.push_back(title);
        return found;
    }
};
