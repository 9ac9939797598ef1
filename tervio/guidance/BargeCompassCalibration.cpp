#include "BargeCompassCalibration.h"

#include "IniUtils.h"

#include <cstdio>

std::string BargeDirectionCalText(double machineDirectionGon) {
    // Fifteen significant digits, trailing zeros dropped: the settings file's usual float text.
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", machineDirectionGon * 0.9);
    std::string s = text;
    for (char& c : s)
        if (c == ',') c = '.';
    return s;
}

std::string CalibrateBargeCompass(double machineDirectionGon, const std::string& iniFile) {
    std::string text = BargeDirectionCalText(machineDirectionGon);
    IniWritePlain("LastCenter", "BargeDirectionCal", text, iniFile);
    return text;
}
