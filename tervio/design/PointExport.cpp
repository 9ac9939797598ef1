/*
 * Builds the points log's rows and turns the log into export files. FormatPointRow and
 * FormatTileRow make ten-field rows with the date-time after the ninth comma, and AppendLogRow
 * adds one row at a time, rolling the file back when the write fails. ExportLoggedPoints reads the
 * whole log and, unless the export is cumulative, starts after the last line that does not begin
 * with a comma. It reads each row through ReadExportRow, filters it with ExportFilterPasses and
 * renders it in memory. It then writes the file in one go and only afterwards appends the marker
 * that moves the next non-cumulative start.
 */
#include "PointExport.h"

#include "LandXML.h"
#include "PointsLogFile.h"
#include "Log.h"
#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Fixed decimals without the locale's separator.
std::string Fixed(double v, int decimals) {
    // Fixed(0.84, 1) gives "0.8" and Fixed(1234.5678, 3) gives "1234.568"; a value whose digits
    // overflow the 64-byte buffer comes back as "0".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return r.ec == std::errc{} ? std::string(buf, r.ptr) : std::string("0");
}

// Right-aligns with blanks; text at least `width` long is returned uncut, so the columns after it
// shift.
std::string PadLeft(const std::string& s, size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// The shortest text that reads back as the same number, as the DXF writer's numbers need.
std::string ShortestText(double v) {
    // Whole values print without a decimal point, e.g. 12.0 gives "12".
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// There is no quoting, and there is always one more field than commas: "" gives one empty field
// and ",a," gives "", "a" and "". The views point into `line`.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> f;
    size_t start = 0;
    while (true) {
        const size_t c = line.find(',', start);
        if (c == std::string_view::npos) {
            f.push_back(line.substr(start));
            return f;
        }
        f.push_back(line.substr(start, c - start));
        start = c + 1;
    }
}

// A coordinate field: a plain decimal number, nothing else.
std::optional<double> Coordinate(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // from_chars takes no leading '+'.
    if (text.front() == '+') text.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must fill the rest of the field, so "1.5m" fails; from_chars reads "inf" and
    // "nan", which the finite check refuses.
    if (r.ec != std::errc{} || r.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// An exact hit is tried first. Otherwise the first case-insensitive match in directory listing
// order wins, and a missing or unreadable folder ends the scan with `folder` + `name`.
std::string FindFileNoCase(const std::string& folder, const std::string& name) {
    std::error_code ec;
    const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
    if (fs::exists(dir / name, ec)) return folder + name;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (EqualNoCase(it->path().filename().string(), name)) return folder + it->path().filename().string();
    return folder + name;
}

std::string PointsLogPathIn(const std::string& folder) { return FindFileNoCase(folder, "PointsLog.csv"); }

std::string FormatPointRow(int32_t number, const std::string& code, double x, double y, double z, double dop,
                           const std::string& machineId, const std::string& dateTime) {
    return "," + std::to_string(number) + "," + code + "," + Fixed(x, 3) + "," + Fixed(y, 3) + "," + Fixed(z, 3) +
           "," + Fixed(dop, 1) + ", ," + machineId + "," + dateTime;
}

std::string FormatTileRow(int32_t number, const std::string& code, double x, double y, double z, double dop,
                          const std::string& dateTime) {
    return "," + std::to_string(number) + "," + code + "," + Fixed(x, 3) + "," + Fixed(y, 3) + "," + Fixed(z, 3) +
           "," + Fixed(dop, 1) + ", , ," + dateTime;
}

bool AppendLogRow(const std::string& path, const std::string& row, std::string_view createHeader) {
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    // With no header the file must already exist, so export markers never create a log.
    if (!existed && createHeader.empty()) return false;
    // The old size lets a failed write be cut back; an error from the existence check or the size
    // query stops before anything is written.
    const uintmax_t before = existed ? fs::file_size(path, ec) : 0;
    if (ec) return false;
    bool ok;
    {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        if (!out) return false;
        if (!existed) out << createHeader << "\r\n";
        out << row << "\r\n";
        out.flush();
        ok = static_cast<bool>(out);
    }
    if (!ok) {
        // No partial row may stay: a later row would be glued to it.
        if (existed) fs::resize_file(path, before, ec);
        else fs::remove(path, ec);
    }
    return ok;
}

std::string ExportExtension(int32_t format) {
    switch (format) {
        case ExportDxf: return ".dxf";
        case ExportKof: return ".kof";
        case ExportCsv: return ".csv";
        case ExportLandXml: return ".xml";
        case ExportGt: return ".gt";
        default: return "";
    }
}

// FilterPoints also passes negative codes and the painter and timed codes 10000 to 10003, since
// all of them are below 100000; unknown filter numbers pass everything, as FilterAll does.
bool ExportFilterPasses(int32_t filter, const std::string& code) {
    const int32_t n = ParseLeadingInt(code);
    switch (filter) {
        case FilterPoints: return n < 100000;
        case FilterPainter: return n >= 10001 && n <= 10003;
        case FilterTimed: return n == 10000;
        default: return true;
    }
}

std::optional<TExportRow> ReadExportRow(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) return std::nullopt;
    const auto fields = SplitFields(line);
    // A first field with text marks the header or an export marker.
    if (!fields[0].empty()) return std::nullopt;
    TExportRow r;
    // A point row with fewer than ten fields comes back unconverted, so the export counts it as
    // skipped rather than dropping it silently.
    if (fields.size() < 10) return r;
    r.Number = std::string(fields[1]);
    r.Code = std::string(fields[2]);
    size_t at = 0;
    for (int i = 0; i < 9; ++i) at = line.find(',', at) + 1;
    r.DateTime = std::string(line.substr(at));
    const auto x = Coordinate(fields[3]), y = Coordinate(fields[4]), z = Coordinate(fields[5]);
    // Number, code and date-time stay filled even when a coordinate fails; only Converted tells
    // the difference.
    if (!x || !y || !z) return r;
    r.X = *x;
    r.Y = *y;
    r.Z = *z;
    r.Converted = true;
    return r;
}

bool ExportLoggedPoints(int32_t Format, const std::string& FileName, int32_t Cumulative, int32_t Filter,
                        const TExportContext& ctx, TExportReport* report) {
    TExportReport local;
    TExportReport& rep = report ? *report : local;
    rep = {};
    std::ifstream log(ctx.PointsLogPath, std::ios::binary);
    if (!log) {
        rep.Error = ctx.PointsLogPath + " cannot be read";
        platform::warnLog("export", rep.Error);
        return false;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    // Reaching the end sets failbit; only badbit means a read error.
    if (log.bad()) {
        rep.Error = ctx.PointsLogPath + " cannot be read";
        platform::warnLog("export", rep.Error);
        return false;
    }
    log.close();

    size_t first = 0;
    // `first` ends one past the last line that starts with something other than a comma. For
    // example, header, two points, marker, three points gives the last three; blank lines do not
    // move it.
    if (Cumulative < 1) {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view l = lines[i];
            if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
            if (!l.empty() && l.front() != ',') first = i + 1;
        }
    }

    std::ostringstream out;
    switch (Format) {
        case ExportDxf: {
            std::ifstream head(ctx.DxfTemplatePath, std::ios::binary);
            if (head) out << head.rdbuf();
            else rep.TemplateMissing = true;
            break;
        }
        case ExportKof:
            out << " 00 Application: Halvoric Tervio " << ctx.VersionText << "\r\n";
            out << " 00 Machine ID: " << ctx.MachineID << "\r\n";
            break;
        case ExportLandXml:
            WriteHeader(out, ctx.Now, ctx.ProjectFolder);
            out << "<CgPoints name=\"" << XmlEscape(ctx.MachineID) << "\" state=\"existing\">\r\n";
            break;
        default: break;
    }

    // Points are numbered from handle 2B on, one handle each: readers key entities by handle, and
    // points sharing one are dropped or rejected there.
    uint32_t handle = 0x2B;
    for (size_t i = first; i < lines.size(); ++i) {
        std::optional<TExportRow> row = ReadExportRow(lines[i]);
        if (!row) continue;
        // Cumulative exports print an empty code as "0"; for the filter an empty code counts as 0
        // anyway.
        if (Cumulative >= 1 && row->Code.empty()) row->Code = "0";
        if (!ExportFilterPasses(Filter, row->Code)) continue;
        std::optional<double> time;
        if (Format == ExportLandXml && row->Converted) time = ParseLogDateTime(row->DateTime);
        // Filtered-out rows are neither written nor counted; a row that failed to convert, or
        // whose date-time LandXML cannot read, counts as skipped.
        if (!row->Converted || (Format == ExportLandXml && !time)) {
            ++rep.Skipped;
            continue;
        }
        const TExportRow& p = *row;
        switch (Format) {
            case ExportDxf: {
                char h[16];
                // Upper-case hex that advances only for written points: the first gets 2B, the
                // second 2C.
                const auto hr = std::to_chars(h, h + sizeof h, handle++, 16);
                std::string hs(h, hr.ptr);
                for (char& c : hs) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                // By default Y goes to group 10 and X to group 20; SwapXYInDxf puts X in group 10.
                const double a = ctx.SwapXYInDxf ? p.X : p.Y, b = ctx.SwapXYInDxf ? p.Y : p.X;
                out << "0\r\nPOINT\r\n5\r\n" << hs << "\r\n8\r\n0\r\n10\r\n" << ShortestText(a) << "\r\n20\r\n"
                    << ShortestText(b) << "\r\n30\r\n" << ShortestText(p.Z) << "\r\n";
                break;
            }
            case ExportKof: {
                std::string s = " 05 " + std::to_string(ParseLeadingInt(p.Number));
                // For example, number 7 gives " 05 7", padded to 15 characters; with code "12" the
                // line is 17 long, so X "1234.568" is padded to 19 and ends at column 36.
                if (s.size() < 15) s.append(15 - s.size(), ' ');
                s += p.Code;
                // X ends in column 36; a code too long for that still gets one blank before X.
                const std::string x = Fixed(p.X, 3);
                s += s.size() + x.size() < 36 ? PadLeft(x, 36 - s.size()) : " " + x;
                s += PadLeft(Fixed(p.Y, 3), 12) + PadLeft(Fixed(p.Z, 3), 9) + "     " + p.DateTime;
                out << s << "\r\n";
                break;
            }
            case ExportCsv:
                // CSV puts Y before X, with two decimals.
                out << p.Number << ',' << p.Code << ',' << Fixed(p.Y, 2) << ',' << Fixed(p.X, 2) << ','
                    << Fixed(p.Z, 2) << ',' << p.DateTime << "\r\n";
                break;
            case ExportLandXml: WriteCgPoint(out, p.X, p.Y, p.Z, *time, p.Number, p.Code); break;
            case ExportGt:
                // Over-long values widen their field instead of being cut.
                out << PadLeft("0", 8) << PadLeft("", 8) << PadLeft(p.Code, 8) << PadLeft(p.Number, 8)
                    << PadLeft(Fixed(p.X, 3), 14) << PadLeft(Fixed(p.Y, 3), 14) << PadLeft(Fixed(p.Z, 3), 14) << "\r\n";
                break;
            default: break;
        }
        ++rep.Written;
    }
    if (Format == ExportDxf) out << "0\r\nENDSEC\r\n0\r\nEOF\r\n\r\r\n";
    if (Format == ExportLandXml) out << "</CgPoints>\r\n</LandXML>\r\n";

    {
        // Truncation replaces an existing file; a failed open or write returns before the marker
        // is appended.
        std::ofstream file(FileName, std::ios::binary | std::ios::trunc);
        if (file) {
            file << out.str();
            file.flush();
        }
        if (!file) {
            rep.Error = FileName + " cannot be written";
            platform::warnLog("export", rep.Error);
            return false;
        }
    }
    if (rep.Skipped > 0)
        platform::warnLog("export", std::to_string(rep.Skipped) + " rows of " + ctx.PointsLogPath +
                                        " could not be converted and are not in " + FileName);
    // No header is passed, so a log removed in the meantime is not recreated; when this fails the
    // written export file stays but false is returned.
    if (!AppendLogRow(ctx.PointsLogPath, FileName + ",")) {
        rep.Error = ctx.PointsLogPath + ": the export mark cannot be appended";
        platform::warnLog("export", rep.Error);
        return false;
    }
    return true;
}
