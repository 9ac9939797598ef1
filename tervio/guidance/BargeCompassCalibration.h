// The barge compass calibration: the current machine direction kept as [LastCenter]
// BargeDirectionCal in the settings file. Plain code, main thread only.
#pragma once
#include <string>

// MachineDirection (gon) x 0.9 as the settings file keeps it: shortest form, '.' separator.
std::string BargeDirectionCalText(double machineDirectionGon);
// Writes [LastCenter] BargeDirectionCal (plain write) and returns the value written.
std::string CalibrateBargeCompass(double machineDirectionGon, const std::string& iniFile);
