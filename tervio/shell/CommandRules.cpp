/*
 * Window-free rules behind main-window commands: each function maps its arguments straight to a
 * result. The one shared state is the caller's step counter, which AltTabPress advances and
 * AltTabSelect resets. ExternalApps alone touches the file system, and it reports failures through
 * error codes instead of exceptions.
 */
#include "CommandRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

int NextSurveyProfileZoom(int zoom) {
    // Steps of 3 that wrap past 9: 0→3→6→9→0. A start of 8 gives 11 and so 0.
    zoom += 3;
    return zoom > 9 ? 0 : zoom;
}

TProfileTypeView ProfileTypeView(int type, bool surveySystem) {
    TProfileTypeView v;
    // Kinds 0 and above 4 keep the defaults: nothing shown and the camera at (0, −5). Kind 3 sets
    // CameraY to 0 explicitly.
    switch (type) {
        case 1: v.ShowA = true; break;
        case 2:
            v.ShowC = true;
            v.CameraY = surveySystem ? 5 : -5;
            break;
        case 3:
            v.ShowB = true;
            v.CameraX = -5;
            v.CameraY = 0;
            break;
        case 4:
            v.ShowA = v.ShowB = true;
            v.SecondViewer = true;
            break;
        default: break;
    }
    return v;
}

TAutoZoom AutoZoom(const TAutoZoomInput& in) {
    TAutoZoom z;
    // The target lies half the vertical extent below zero. A non-finite D puts it at 0.
    z.TargetZ = std::isfinite(in.D) ? -in.D / 2 : 0;
    if (in.SurveySystem) {
        z.FocalLength = in.SurveyZoom;
        return z;
    }
    const auto usable = [](double v) { return std::isfinite(v) && v > 0; };
    double f = 100;
    // r compares the height less 40 pixels with the width. A zero width gives 0, which usable
    // rejects.
    const double r = in.ViewerWidth > 0 ? (in.ViewerHeight - 40.0) / in.ViewerWidth : 0;
    if (in.D != 0 && usable(r)) {
        // Example: a viewer 400 wide and 440 high gives r = 1. Then D = 3 gives e = 10 and f =
        // min(100, 10) = 10. The sign of D is dropped.
        const double e = 30 * r / std::abs(in.D);
        if (usable(e)) f = std::min(f, e);
    }
    if (in.BucketWidth > 0) {
        // Example: 50 % with a 2 m bucket gives 0.5 × 50 = 25, so the 10 above stays. A 0 %
        // setting gives 0, which is rejected.
        const double limit = in.MaxZoomPercent / 100.0 * (100 / in.BucketWidth);
        if (usable(limit)) f = std::min(f, limit);
    }
    z.FocalLength = f;
    return z;
}

float ProfileCameraYForRoad(double roadDirectionGon, double machineDirectionGon) {
    // fmod keeps the sign of the difference, so negatives are lifted into 0..400. Example: road
    // 50, machine 380 → −330 → 70 → −5.
    double a = std::fmod(roadDirectionGon - machineDirectionGon, 400.0);
    if (a < 0) a += 400;
    return a < 100 || a > 300 ? -5.0f : 5.0f;
}

bool ProfileFollowsRoad(int fileKind, bool directionFromLine, int profileType) {
    return fileKind == 8 || ((fileKind == 9 || fileKind == 10) && directionFromLine && profileType == 2);
}

TProfileHud ProfileHudBeforeRender(bool bucketAngles, int profileType) {
    if (!bucketAngles) return {};
    return {true, profileType != 4};
}

TProfileHud ProfileHudAfterRender(bool bucketAngles, int profileType, TProfileHud current) {
    // Without bucket angles the current state passes through unchanged.
    if (!bucketAngles) return current;
    return {false, profileType == 4};
}

int CycleBucketEdge(int edge) {
    switch (edge) {
        case -1: return 0;
        case 0: return 1;
        default: return -1;
    }
}

const char* StoredBucketEdgeCaption(int edge) {
    // Only the sign matters: any negative gives L and any positive gives R.
    return edge < 0 ? "Bucket L" : edge > 0 ? "Bucket R" : "Bucket C";
}

TMachineProgram MachineProgramFor(int modelType, int exaSyst) {
    TMachineProgram p;
    // Models 0 and 6 share the excavator program and differ only in their single argument. Model 3
    // with other systems, and all other models, keep Action None.
    if (modelType == 0 || modelType == 6) {
        p.Action = TMachineProgramAction::Start;
        p.WindowTitle = "Ondrel";
        p.ProgramKey = "Ondrel";
        p.Args = {modelType == 0 ? "GPS" : "wheelloader"};
    } else if (modelType == 3 && exaSyst == 3) {
        p.Action = TMachineProgramAction::Start;
        p.WindowTitle = "Bulldozer";
        p.ProgramKey = "OndrelBulldozer";
    } else if (modelType == 3 && exaSyst == 9) {
        // Nothing is started here, so the title, key and arguments stay empty.
        p.Action = TMachineProgramAction::SendRecord2;
    }
    return p;
}

std::string MachineProgramQuestion(int languageNumber) {
    switch (languageNumber) {
        // Language 0 gets a bare "?", and an unlisted number gets an empty string.
        case 0: return "?";
        case 3: return "Ondrel ei k\u00e4ynniss\u00e4 - k\u00e4ynnistet\u00e4\u00e4nk\u00f6 ?";
        case 1:
        case 2:
        case 4:
        case 5:
        case 6: return "Ondrel not running - start it now?";
        default: return "";
    }
}

std::string SoundFile(int kind) {
    static const char* const files[] = {"media/laser.wav", "media/tada.wav", "media/chimes.wav", "media/notify.wav"};
    // Kinds 0..3 pick a file under media/. Any other kind gives "Laser.wav", spelled so and
    // without a folder.
    return kind >= 0 && kind <= 3 ? files[kind] : "Laser.wav";
}

bool IsPlainFileName(const std::string& name) {
    // NUL is refused too, since a std::string can carry it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::vector<std::string> ExternalApps(const std::filesystem::path& folder, bool* exists) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    // Errors land in ec, so a missing or unreadable folder gives false and an empty list.
    const bool there = fs::is_directory(folder, ec);
    if (exists) *exists = there;
    if (!there) return names;
    // The loop stops at the first iteration error and keeps the names found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (!IsPlainFileName(name)) continue;
        const fs::perms p = it->status(ec).permissions();
        // Any one of the three execute bits is enough. The size test excludes a file named just
        // ".desktop".
        const bool executable = (p & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
        const bool desktop = name.size() > 8 && name.compare(name.size() - 8, 8, ".desktop") == 0;
        if (executable || desktop) names.push_back(name);
    }
    // A byte-wise sort gives a menu order independent of directory order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<TSwitchKey> AltTabPress(int& step) {
    std::vector<TSwitchKey> keys;
    // Alt goes down only on the first press after a reset. Later presses send only Tab, with no
    // Alt up until the select.
    if (step == 0) keys.push_back(TSwitchKey::AltDown);
    keys.push_back(TSwitchKey::TabDown);
    ++step;
    return keys;
}

std::vector<TSwitchKey> AltTabSelect(int& step) {
    // Resetting step makes the next press send Alt down again.
    step = 0;
    return {TSwitchKey::AltUp, TSwitchKey::TabUp};
}

TDredgeLayout DredgeLayout(int clientWidth, int mainHeight, int tabControlHeight) {
    TDredgeLayout l;
    // Example: height 800 and tab control 100 give trunc(658 / 2) = 329 for each view, both 4
    // pixels narrower than the client.
    const int h = static_cast<int>(std::trunc((mainHeight - tabControlHeight - 42) / 2.0));
    l.Map = {0, 0, clientWidth - 4, h};
    l.Side = {0, h, clientWidth - 4, h};
    return l;
}
