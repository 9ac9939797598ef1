// The accuracy check against a known point: the rating of the along-track, side and height
// differences, the line of the shared accuracy log and the reminder when the last check is old.
#pragma once
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

enum class TAccuracyRating { None, Poor, Average, Excellent };

// From the panel texts "dL 0.05", "dS -0.02", "dZ 0.01" (characters 3 to 8 read as numbers):
// any above 0.1 poor, all within 0.06 average, all within 0.03 excellent (the last match wins).
// No band matching (0.06 .. 0.1) or a text that is not a number gives None.
TAccuracyRating RateAccuracy(const std::string& dL, const std::string& dS, const std::string& dZ);

// The text of a label from its 4th character on, at most 15 characters.
std::string AccuracyField(const std::string& labelText);

inline constexpr const char* kAccuracyLogHeader =
    "MachineId,PointX,PointY,PointZ,dL,dS,dZ,dir(360),project name,number of sats,pdop,date,time";

struct TAccuracyRecord {
    std::string MachineId;
    std::string PointX, PointY, PointZ;   // label texts as shown (" X:12.34")
    std::string DL, DS, DZ;               // label texts as shown ("dL 0.01")
    double DirectionDeg = 0;
    std::string ProjectName;
    int Satellites = 0;
    double Pdop = 0;
    std::string Date, Time;               // "yyyy-mm-dd", "hh:mm:ss"
};

std::string AccuracyLogLine(const TAccuracyRecord& r);

// The shared folder from the environment (HALVORIC_SHARED); none when unset or empty.
std::optional<std::filesystem::path> AccuracySharedFolder();
// <shared>/logs/accuracy.log
std::filesystem::path AccuracyLogPath(const std::filesystem::path& shared);

// Creates <shared>/logs and the log with its header when missing, then appends the record's
// line. False with `error` set when something could not be created or written.
bool AppendAccuracyRecord(const std::filesystem::path& shared, const TAccuracyRecord& r, std::string& error);

// Whole days from the log's last change to `now`; none when the log does not exist.
std::optional<int> DaysSinceLastCheck(const std::filesystem::path& log, std::filesystem::file_time_type now);
// True when the log exists and its age in whole days is greater than `intervalDays`.
bool AccuracyReminderDue(const std::filesystem::path& log, int intervalDays, std::filesystem::file_time_type now,
                         int* days = nullptr);
