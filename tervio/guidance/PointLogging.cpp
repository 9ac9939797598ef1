/*
 * Helpers for point logging that turn INI settings, file paths, measured values and clock times
 * into the codes, counts, file names and activity flags the logger uses. Apart from
 * ReadLogButtonDescriptor, which reads an INI file, and the two date functions, which convert to
 * local time, each function works only from its arguments. None of them keeps state between calls.
 */
#include "PointLogging.h"

#include "IniUtils.h"
#include "Numbers.h"

#include <cmath>
#include <ctime>

TLogButtonDescriptor ReadLogButtonDescriptor(const std::string& path) {
    TLogButtonDescriptor d;
    // An absent key reads as an empty string, so a missing key and an empty one give the same Name
    // and parsed numbers.
    const auto read = [&path](const std::string& section, const char* key) {
        std::string v = IniReadRaw(section, key, path);
        return v == kIniMissing ? std::string() : v;
    };
    for (size_t i = 0; i < d.Buttons.size(); ++i) {
        const std::string section = "Button" + std::to_string(i + 1);
        TLogButton& b = d.Buttons[i];
        // Only a leading 1 makes a button visible. Every slot is filled, but Count includes just
        // the visible ones.
        b.Visible = ParseLeadingInt(read(section, "Visible")) == 1;
        b.Name = read(section, "Name");
        b.Code = ParseLeadingInt(read(section, "Code"));
        if (b.Visible) ++d.Count;
    }
    return d;
}

std::optional<std::string> FileCodeFromPath(const std::string& path) {
    // For example, "site#42.csv" gives "42". No '#' gives nullopt, and a path with no '.' or with
    // its first '.' before the '#' gives an empty code.
    const size_t hash = path.find('#');
    if (hash == std::string::npos) return std::nullopt;
    const size_t dot = path.find('.');
    if (dot == std::string::npos || dot < hash) return std::string();
    return path.substr(hash + 1, dot - hash - 1);
}

std::optional<std::string> TerrainTileCode(double dz, double t, bool logOnlyGreen) {
    // With t 0.05, dz 0.12 is below 0.15 and gives 10002. With logOnlyGreen only |dz| < t passes,
    // so only 10001 can result. NaN fails the negated test and gives nullopt.
    const double margin = logOnlyGreen ? 0.0 : 0.1;
    if (!(std::fabs(dz) < t + margin)) return std::nullopt;
    if (dz > t) return std::string("10002");
    if (dz < -t) return std::string("10003");
    return std::string("10001");
}

double TerrainCell(double coordinate) { return RoundToStep(coordinate, 0.5); }

int32_t AutoExportStep(int32_t countIndex) {
    // Any index other than 1 to 3 falls back to 10.
    switch (countIndex) {
        case 1: return 50;
        case 2: return 100;
        case 3: return 500;
        default: return 10;
    }
}

bool AutoExportTimeDue(double days, int32_t timeIndex) {
    switch (timeIndex) {
        case 1: return days > 1;
        case 2: return days > 7;
        case 3: return days > 30;
        // The default is just under an hour (0.0416 days).
        default: return days > 0.0416;
    }
}

TLocalDate LocalDateOf(std::chrono::system_clock::time_point t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&s, &local);
    TLocalDate d;
    d.Year = local.tm_year + 1900;
    d.Month = local.tm_mon + 1;
    d.Day = local.tm_mday;
    // Days from 1970-01-01 of the local calendar date (civil-from-days inverse).
    const int y = d.Year - (d.Month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (d.Month + (d.Month > 2 ? -3 : 9)) + 2) / 5 + d.Day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked: 1970-01-01 00:00 gives y 1969, era 4, yoe 369, doy 306, doe 135080 and days 0, so
    // DayCount is 25569.0. Noon adds 0.5.
    const double days = era * 146097.0 + doe - 719468.0;
    d.DayCount = days + 25569.0 + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
    return d;
}

std::string LogDateTimeOf(std::chrono::system_clock::time_point t) {
    const std::time_t s = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&s, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

TAutoExportNames AutoExportNames(const std::string& machineId, int32_t lastExported, int32_t pointNo,
                                 bool cumulative, const TLocalDate& today, const std::string& extension) {
    // Numbers are not zero-padded: d is day.month.year for the points file, and r is
    // year.month.day for the terrain and time files.
    const std::string d = std::to_string(today.Day) + "." + std::to_string(today.Month) + "." + std::to_string(today.Year);
    const std::string r = std::to_string(today.Year) + "." + std::to_string(today.Month) + "." + std::to_string(today.Day);
    TAutoExportNames n;
    // With machineId M, lastExported 10 and pointNo 25, Points is M_11-25_ followed by d and the
    // extension. Cumulative gives M_1-25_ instead.
    const int32_t from = cumulative ? 1 : lastExported + 1;
    n.Points = machineId + "_" + std::to_string(from) + "-" + std::to_string(pointNo) + "_" + d + extension;
    n.Terrain = r + "_" + machineId + "_Terrain" + extension;
    n.Time = r + "_" + machineId + "_Time" + extension;
    return n;
}

TActivity ComputeActivity(const TActivityInput& now, const TActivityInput& last) {
    constexpr double kStill = 1.7e-6;
    // Still means latitude and longitude each moved at most 1.7e-6. Gps is set only for a moved
    // sample with Quality 1.
    const bool still = std::fabs(now.Latitude - last.Latitude) <= kStill && std::fabs(now.Longitude - last.Longitude) <= kStill;
    TActivity a;
    a.Bucket = std::fabs(now.BucketAngle - last.BucketAngle) > 3;
    a.Gps = !(still || now.Quality != 1);
    a.Any = a.Gps || a.Bucket;
    return a;
}

int32_t CodeEntryValue(double entered) {
    if (!std::isfinite(entered)) return 0;
    if (entered > 99999) entered = 99999;
    if (entered < -2e9) entered = -2e9;   // stays within a whole number
    // The clamp to [-2e9, 99999] keeps the truncated value within int32. For example, 12.9 gives
    // 12 and -12.9 gives -12.
    return static_cast<int32_t>(std::trunc(static_cast<float>(entered)));
}
