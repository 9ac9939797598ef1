/*
 * Reads LandXML surfaces, point groups and drill plans into XMLdata in two runs over one parsed
 * document. The counting run makes the groups and counts their points, faces, CgPoints and holes,
 * then sizes the arrays. The filling run walks the same document again and writes names,
 * coordinates and face ids into those arrays, group by group in the same order. ReadLandXML parses
 * the file in place with pugixml and keeps the parse in Data.Parsed after a counting run, reusing
 * it for the next filling run while the file's path, size and write time are unchanged. The file
 * also writes a LandXML header and CgPoint elements, with dates and times taken from a fractional
 * day count.
 */
#include "LandXML.h"

#include "DesignText.h"
#include "Log.h"
#include "Numbers.h"
#include "SettingsRecord.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>

namespace {

// Tick reports progress only on every 65536th P, F or CgPoint-style element, so a surface of
// millions of elements gives a few hundred updates at most.
constexpr int kProgressEveryElements = 1 << 16;
// Texts quoted in the report are cut to this length.
constexpr size_t kQuotedLineMax = 80;

// Only these four count as blanks; any other control character stays inside a token.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns a narrower view into the same text, with no copy, so the text must outlive the result.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// A number of a coordinate text. The plain rule of the design files, with a quick path for the
// usual plain decimal: a surface holds millions of them.
double ReadNumber(std::string_view token) {
    double v = 0;
    const char* end = token.data() + token.size();
    // The quick path is taken only when the whole token is consumed and the value is finite:
    // "12.5" gives 12.5, but "12,5" stops at the comma and goes to the slow rule.
    const auto [p, ec] = std::from_chars(token.data(), end, v);
    if (ec == std::errc() && p == end && std::isfinite(v)) return v;
    // The rule reads long doubles: a value beyond the double range is no number here either.
    const double slow = static_cast<double>(StrToFloatSafe(token));
    // A token the slow rule turns into infinity or NaN reads as 0.
    return std::isfinite(slow) ? slow : 0.0;
}

// A drill hole's coordinate: the decimal comma is taken as well, and as for every other
// coordinate of the file a value beyond the double range (or "INF") is no number.
double ReadHoleNumber(std::string_view token) {
    // The token is trimmed first; a non-finite result reads as 0, as in ReadNumber.
    const double v = static_cast<double>(StrToFloatAny(Trimmed(token)));
    return std::isfinite(v) ? v : 0.0;
}

// A plain int32 is read directly; any other token, such as "7.0" or "3e2", goes through ReadNumber
// and then SafeRound.
int32_t ReadPointId(std::string_view token) {
    int32_t v = 0;
    const char* end = token.data() + token.size();
    const auto [p, ec] = std::from_chars(token.data(), end, v);
    if (ec == std::errc() && p == end) return v;
    return SafeRound(ReadNumber(token));
}

// Calls `take` for each of the first `max` blank-separated tokens; returns how many there were.
template <class Take>
int ForTokens(std::string_view text, int max, Take take) {
    int n = 0;
    size_t i = 0;
    while (n < max) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i >= text.size()) break;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        take(n++, text.substr(start, i - start));
    }
    return n;
}

// X, Y, Z of a coordinate text; fewer than three numbers give no height. Returns the count.
int ReadCoordinates(std::string_view text, double& x, double& y, double& z) {
    double v[3] = {0, 0, 0};
    const int n = ForTokens(text, 3, [&](int i, std::string_view t) { v[i] = ReadNumber(t); });
    // X or Y not given stay 0. For "10 20" the result is x 10, y 20, z kXmlNoHeight, and the
    // return value is 2.
    x = v[0], y = v[1], z = n < 3 ? kXmlNoHeight : v[2];
    return n;
}

// A missing attribute gives a single space, while an attribute that is present but empty gives an
// empty string.
std::string Attr(const pugi::xml_node& n, const char* name) {
    const pugi::xml_attribute a = n.attribute(name);
    return a ? std::string(a.value()) : std::string(" ");
}

// A missing child has an empty value in pugixml, so the result is empty.
std::string ElementText(const pugi::xml_node& n, const char* name) {
    return std::string(Trimmed(n.child(name).child_value()));
}

bool Named(const pugi::xml_node& n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// The next node of a walk in document order below `top`, not entering `n` when `enter` is false.
pugi::xml_node NextInWalk(pugi::xml_node n, const pugi::xml_node& top, bool enter) {
    if (enter && n.first_child()) return n.first_child();
    while (n && n != top) {
        if (n.next_sibling()) return n.next_sibling();
        n = n.parent();
    }
    return {};
}

// Each Scanner does one run. With Count set it appends groups and counts their contents. Otherwise
// it fills the existing groups by their position, and a group or element past the counted sizes is
// skipped. It holds references to the caller's objects, so it lives only inside Scan.
class Scanner {
public:
    Scanner(XMLdata& data, bool countOnly, const std::string& fileName, const std::function<void(int)>& progress,
            size_t bytes, TLandXmlReadResult& result)
        : D(data), Count(countOnly), FileName(fileName), OnProgress(progress), Bytes(bytes), R(result) {}

    void Run(const pugi::xml_node& document) {
        // Only the counting run starts the lists afresh. The filling run needs them as the
        // counting run left them.
        if (Count) {
            D.Surfaces.clear();
            D.Parcels.clear();
            D.CgPointGroups.clear();
            D.DrillPlans.clear();
        }
        Progress(0);
        for (pugi::xml_node n = document.first_child(); n;) {
            // Text and comment nodes are never entered. An element whose Visit returns false has
            // its subtree handled there, or skipped, and the outer walk steps over it.
            const bool enter = n.type() == pugi::node_element ? Visit(n) : false;
            n = NextInWalk(n, document, enter);
        }
        if (Count) Size();
        Limits();
        Progress(100);
    }

private:
    // Clamps a size to INT32_MAX for the int32 count fields.
    static int32_t Int(size_t n) { return static_cast<int32_t>(std::min<size_t>(n, INT32_MAX)); }

    // True when the walk goes on into the element.
    bool Visit(const pugi::xml_node& n) {
        const char* tag = n.name();
        // The root element records date and time and is entered, so its children are visited.
        // Names are compared exactly as written.
        if (std::strcmp(tag, "LandXML") == 0) {
            D.Date = Attr(n, "date");
            D.Time = Attr(n, "time");
            return true;
        }
        // The comma expression calls the handler and then returns false, so the walk does not
        // enter the element again.
        if (std::strcmp(tag, "Units") == 0) return Units(n), false;
        if (std::strcmp(tag, "Application") == 0) return Application(n), false;
        if (std::strcmp(tag, "Surfaces") == 0) return Surfaces(n), false;
        if (std::strcmp(tag, "CgPoints") == 0) return CgPoints(n), false;
        if (std::strcmp(tag, "DrillPlan") == 0) return DrillPlan(n), false;
        if (std::strcmp(tag, "Parcels") == 0) return false;
        return true;
    }

    void Units(const pugi::xml_node& units) {
        for (const pugi::xml_node& u : units.children()) {
            // Each Metric or Imperial child overwrites the same record, so the last one in the
            // element wins.
            if (!Named(u, "Metric") && !Named(u, "Imperial")) continue;
            XMLUnitdata& d = D.Units;
            d.UnitSystem = u.name();
            d.AreaUnit = Attr(u, "areaUnit");
            d.LinearUnit = Attr(u, "linearUnit");
            d.VolumeUnit = Attr(u, "volumeUnit");
            d.TemperatureUnit = Attr(u, "temperatureUnit");
            d.AngularUnit = Attr(u, "angularUnit");
            d.DirectionUnit = Attr(u, "directionUnit");
        }
    }

    // The Author stands inside the Application element; some writers put it right after.
    void Application(const pugi::xml_node& app) {
        XMLApplicationdata& a = D.Application;
        a.AppName = Attr(app, "name");
        a.Manufacturer = Attr(app, "manufacturer");
        a.AppVersion = Attr(app, "version");
        a.ManufacturerURL = Attr(app, "manufacturerURL");
        pugi::xml_node author = app.child("Author");
        if (!author) {
            // Comment and text nodes after the Application element are skipped. Only an element
            // that is actually named Author is then taken.
            author = app.next_sibling();
            while (author && author.type() != pugi::node_element) author = author.next_sibling();
            if (author && !Named(author, "Author")) author = {};
        }
        if (!author) return;
        a.CreatedBy = Attr(author, "createdBy");
        a.CreatedByEmail = Attr(author, "createdByEmail");
        a.Company = Attr(author, "company");
        a.CompanyURL = Attr(author, "companyURL");
        a.TimeStamp = Attr(author, "timeStamp");
    }

    void Surfaces(const pugi::xml_node& surfaces) {
        // The count goes on past the limit so that Limits can report how many were left out. The
        // filling run's index `SurfacesSeen - 1` lines up with the counting run's order.
        if (SurfacesSeen++ >= kMaxXmlGroups) return;
        XMLSurface* group = nullptr;
        if (Count) {
            group = &D.Surfaces.emplace_back();
        } else {
            const size_t i = static_cast<size_t>(SurfacesSeen - 1);
            if (i >= D.Surfaces.size()) return;
            group = &D.Surfaces[i];
            group->Name = Attr(surfaces, "name");
        }
        int definitions = 0;
        for (const pugi::xml_node& surface : surfaces.children("Surface")) {
            // Surface elements past the limit are counted but not read, in both runs.
            if (definitions >= kMaxDefinitionsPerSurfaces) {
                ++DefinitionsBeyond;
                continue;
            }
            Definition* def = nullptr;
            if (Count) {
                def = &group->Definitions.emplace_back();
            } else if (static_cast<size_t>(definitions) < group->Definitions.size()) {
                def = &group->Definitions[static_cast<size_t>(definitions)];
                def->Name = Attr(surface, "name");
            }
            ++definitions;
            if (!def) continue;
            // These offsets run across every Definition and Pnts or Faces element of one Surface,
            // so all their P and F elements land in one array in document order. When there are
            // several Definitions, SurfType ends up as the last Definition's value.
            size_t points = 0, faces = 0;   // the filling run's place in the arrays
            for (const pugi::xml_node& d : surface.children("Definition")) {
                if (!Count) def->SurfType = Attr(d, "surfType");
                for (const pugi::xml_node& pnts : d.children("Pnts")) Points(pnts, *def, points);
                for (const pugi::xml_node& f : d.children("Faces")) Faces(f, *def, faces);
            }
        }
    }

    void Points(const pugi::xml_node& pnts, Definition& def, size_t& filled) {
        if (Count) {
            for (const pugi::xml_node& p : pnts.children("P")) {
                // The count stops at INT32_MAX - 1, so PointCount + 1, the array size that Size
                // sets, still fits in an int32.
                if (def.PointCount < INT32_MAX - 1) ++def.PointCount;
                Tick(p);
            }
            return;
        }
        for (const pugi::xml_node& p : pnts.children("P")) {
            // The filling run writes no more points than the counting run found, even if the
            // document it walks holds more.
            if (filled >= static_cast<size_t>(def.PointCount)) return;
            xyzID& out = def.Points[filled++];
            out.ID = ParseLeadingInt(Attr(p, "id"));
            ReadCoordinates(p.child_value(), out.X, out.Y, out.Z);
            Tick(p);
        }
    }

    void Faces(const pugi::xml_node& faces, Definition& def, size_t& filled) {
        if (Count) {
            for (const pugi::xml_node& f : faces.children("F")) {
                if (def.FaceCount < INT32_MAX - 1) ++def.FaceCount;
                Tick(f);
            }
            return;
        }
        for (const pugi::xml_node& f : faces.children("F")) {
            if (filled >= static_cast<size_t>(def.FaceCount)) return;
            std::array<int32_t, 3>& ids = def.Faces[filled++];
            // The ids are preset so an F with fewer than three tokens keeps the missing ones: "4
            // 7" gives {4, 7, kNoPointId}.
            ids = {kNoPointId, kNoPointId, kNoPointId};
            ForTokens(f.child_value(), 3, [&](int i, std::string_view t) { ids[static_cast<size_t>(i)] = ReadPointId(t); });
            Tick(f);
        }
    }

    // CgPoint elements are counted at any depth below the group, but the walk does not enter a
    // CgPoint itself. Nested CgPoints elements therefore add to this group and are not groups of
    // their own.
    void CgPoints(const pugi::xml_node& group) {
        if (CgPointsSeen++ >= kMaxXmlGroups) return;
        XMLCgPoints* g = nullptr;
        if (Count) {
            g = &D.CgPointGroups.emplace_back();
        } else {
            const size_t i = static_cast<size_t>(CgPointsSeen - 1);
            if (i >= D.CgPointGroups.size()) return;
            g = &D.CgPointGroups[i];
            g->Name = Attr(group, "name");
        }
        size_t filled = 0;
        // Points of groups nested in this one count here.
        for (pugi::xml_node n = group.first_child(); n;) {
            const bool point = n.type() == pugi::node_element && Named(n, "CgPoint");
            if (point) {
                if (Count) {
                    if (g->Count < INT32_MAX) ++g->Count;
                } else if (filled < g->Points.size()) {
                    XMLCgPoint& p = g->Points[filled++];
                    p.Name = Attr(n, "name");
                    p.Desc = Attr(n, "desc");
                    p.Code = Attr(n, "code");
                    double x = 0, y = 0, z = 0;
                    // LastCgPoint lives for the whole run. A CgPoint with no numbers takes the
                    // previous point's coordinates, even one from an earlier group. A point with
                    // just "5" becomes (5, 0, kXmlNoHeight).
                    if (ReadCoordinates(n.child_value(), x, y, z) > 0) LastCgPoint = {x, y, z};
                    p.X = LastCgPoint[0], p.Y = LastCgPoint[1], p.Z = LastCgPoint[2];
                }
            }
            n = NextInWalk(n, group, !point);
        }
    }

    // Same two-run pattern as CgPoints: Hole elements at any depth below the plan are counted or
    // filled in document order.
    void DrillPlan(const pugi::xml_node& plan) {
        if (DrillPlansSeen++ >= kMaxXmlGroups) return;
        XMLDrillPlan* d = nullptr;
        if (Count) {
            d = &D.DrillPlans.emplace_back();
        } else {
            const size_t i = static_cast<size_t>(DrillPlansSeen - 1);
            if (i >= D.DrillPlans.size()) return;
            d = &D.DrillPlans[i];
        }
        size_t filled = 0;
        for (pugi::xml_node n = plan.first_child(); n;) {
            const bool hole = n.type() == pugi::node_element && Named(n, "Hole");
            if (hole) {
                if (Count) {
                    if (d->HoleCount < INT32_MAX) ++d->HoleCount;
                } else if (filled < d->Holes.size()) {
                    Hole(n, d->Holes[filled++]);
                }
            }
            n = NextInWalk(n, plan, !hole);
        }
    }

    // A hole without a StartPoint or EndPoint keeps the default values that Size assigned. The
    // child names must match with their "IR:" prefix included.
    static void Hole(const pugi::xml_node& n, XMLDrillPlanHole& h) {
        const auto point = [](const pugi::xml_node& p, double& x, double& y, double& z) {
            x = ReadHoleNumber(p.child("IR:PointX").child_value());
            y = ReadHoleNumber(p.child("IR:PointY").child_value());
            z = ReadHoleNumber(p.child("IR:PointZ").child_value());
        };
        if (const pugi::xml_node s = n.child("StartPoint")) point(s, h.StartX, h.StartY, h.StartZ);
        if (const pugi::xml_node e = n.child("EndPoint")) point(e, h.EndX, h.EndY, h.EndZ);
        h.HoleName = ElementText(n, "HoleName");
        h.HoleId = ElementText(n, "HoleId");
        h.TypeOfHole = ElementText(n, "TypeOfHole");
        h.DrillBitDia = ElementText(n, "DrillBitDia");
    }

    // The counting run's end: arrays from the counts, with the spare element.
    void Size() {
        for (XMLSurface& s : D.Surfaces) {
            s.DefinitionCount = Int(s.Definitions.size());
            for (Definition& def : s.Definitions) {
                def.Points.assign(static_cast<size_t>(def.PointCount) + 1, xyzID{});
                def.Faces.assign(static_cast<size_t>(def.FaceCount) + 1, {kNoPointId, kNoPointId, kNoPointId});
            }
        }
        for (XMLCgPoints& g : D.CgPointGroups) g.Points.assign(static_cast<size_t>(g.Count), XMLCgPoint{});
        for (XMLDrillPlan& p : D.DrillPlans) p.Holes.assign(static_cast<size_t>(p.HoleCount), XMLDrillPlanHole{});
        D.SurfacesCount = Int(D.Surfaces.size());
        D.CgPointGroupCount = Int(D.CgPointGroups.size());
        D.DrillPlanCount = Int(D.DrillPlans.size());
    }

    // Runs at the end of both runs, so each run reports the groups past kMaxXmlGroups. The number
    // reported is seen minus the limit.
    void Limits() {
        const std::string name = DesignFileName(FileName);
        const auto beyond = [&](int seen, const char* what) {
            if (seen > kMaxXmlGroups)
                Note(name + ": " + std::to_string(seen - kMaxXmlGroups) + " " + what + " elements beyond the first " +
                     std::to_string(kMaxXmlGroups) + " are not read");
        };
        beyond(SurfacesSeen, "Surfaces");
        beyond(CgPointsSeen, "CgPoints");
        beyond(DrillPlansSeen, "DrillPlan");
        if (DefinitionsBeyond > 0)
            Note(name + ": " + std::to_string(DefinitionsBeyond) + " Surface elements beyond " +
                 std::to_string(kMaxDefinitionsPerSurfaces) + " in one Surfaces element are not read");
    }

    // Each note goes both into the caller's report and into the warning log.
    void Note(const std::string& text) {
        R.Report.push_back(text);
        platform::warnLog("LandXML", text);
    }

    void Tick(const pugi::xml_node& n) {
        if (!OnProgress || ++Elements % kProgressEveryElements != 0 || Bytes == 0) return;
        // The percent comes from the node's byte offset in the source. Offset 5,000,000 of
        // 20,000,000 bytes gives 25. It is capped at 99, so 100 comes only from the end of Run.
        Progress(static_cast<int>(std::min<double>(99, 100.0 * static_cast<double>(n.offset_debug()) / static_cast<double>(Bytes))));
    }

    void Progress(int percent) {
        // Repeated percents are suppressed. LastPercent starts at -1 so the first 0 is sent.
        if (!OnProgress || percent == LastPercent) return;
        LastPercent = percent;
        OnProgress(percent);
    }

    // These are references to the caller's data and to Scan's arguments, so the Scanner must not
    // outlive them.
    XMLdata& D;
    const bool Count;
    const std::string& FileName;
    const std::function<void(int)>& OnProgress;
    const size_t Bytes;
    TLandXmlReadResult& R;
    // Counters of the elements seen, including those past the limits. They feed both the filling
    // run's indexes and Limits.
    int SurfacesSeen = 0, CgPointsSeen = 0, DrillPlansSeen = 0, DefinitionsBeyond = 0;
    std::array<double, 3> LastCgPoint{0, 0, 0};
    int64_t Elements = 0;
    int LastPercent = -1;
};

// Line number (from 1) and text of the line holding byte `offset`.
std::pair<size_t, std::string_view> LineAt(std::string_view content, size_t offset) {
    offset = std::min(offset, content.size());
    const size_t line = 1 + static_cast<size_t>(std::count(content.begin(), content.begin() + static_cast<ptrdiff_t>(offset), '\n'));
    // Searching from offset - 1 makes a newline sitting at `offset` belong to the line it ends,
    // not to the next line.
    const size_t start = content.rfind('\n', offset == 0 ? 0 : offset - 1);
    const size_t from = start == std::string_view::npos || offset == 0 ? 0 : start + 1;
    size_t to = content.find('\n', offset);
    if (to == std::string_view::npos) to = content.size();
    std::string_view text = content.substr(from, to - from);
    // Carriage returns are kept by the parse and by this search, so a CRLF line's trailing CR is
    // dropped here.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return {line, text};
}

}  // namespace

// The document points into Buffer, so Buffer must stay alive while Doc does. Doc is declared after
// it and is therefore destroyed first. FileName, Bytes and Written are what ReadLandXML compares
// before reusing a parse.
struct TLandXmlParsed {
    std::string FileName;   // the path read
    std::uintmax_t Bytes = 0;
    std::filesystem::file_time_type Written{};
    std::unique_ptr<char[]> Buffer;   // the document's text, parsed in place
    pugi::xml_document Doc;
    bool WellFormed = true;
    std::vector<std::string> Faults;
};

namespace {

// Parses `buffer` (taken over, changed in place). `original` holds the bytes as they were, for the
// line of a fault; empty: `reread` gives them.
std::shared_ptr<TLandXmlParsed> Parse(std::unique_ptr<char[]> buffer, size_t bytes, std::string_view original,
                                      const std::function<std::string()>& reread, const std::string& fileName) {
    auto p = std::make_shared<TLandXmlParsed>();
    p->Buffer = std::move(buffer);
    p->Bytes = bytes;
    // A text that is an element's first child is kept in the element itself: a surface is
    // millions of P and F elements, and a node of its own for each of their texts would double
    // the document.
    constexpr unsigned kFlags = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_embed_pcdata;
    const pugi::xml_parse_result parsed = p->Doc.load_buffer_inplace(p->Buffer.get(), bytes, kFlags, pugi::encoding_auto);
    // A failed parse still returns the document, and Scan walks it. WellFormed and the report tell
    // the caller about the fault.
    if (!parsed) {
        p->WellFormed = false;
        std::string copy;
        // The in-place parse has changed the buffer's bytes, so the faulty line has to come from
        // the original text or from reading the file again.
        if (original.empty() && reread) {
            copy = reread();
            original = copy;
        }
        const auto [line, text] = LineAt(original, parsed.offset < 0 ? 0 : static_cast<size_t>(parsed.offset));
        std::string quoted(text.substr(0, kQuotedLineMax));
        // Control characters in the quoted text become spaces, so the report stays on one line.
        for (char& c : quoted)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        const std::string report = "Error at " + DesignFileName(fileName) + " Line: " + std::to_string(line) +
                                   " Text:" + quoted + " FAULT: " + parsed.description() + "; read up to there";
        p->Faults.push_back(report);
        platform::warnLog("LandXML", report);
    }
    return p;
}

// The result starts with the parse faults, and the scan adds its own notes after them. FileSize is
// clamped to INT32_MAX.
TLandXmlReadResult Scan(XMLdata& data, bool countOnly, const TLandXmlParsed& parsed, const std::string& fileName,
                        const std::function<void(int)>& progress) {
    TLandXmlReadResult result;
    result.WellFormed = parsed.WellFormed;
    result.Report = parsed.Faults;
    data.FileSize = static_cast<int32_t>(std::min<std::uintmax_t>(parsed.Bytes, INT32_MAX));
    Scanner(data, countOnly, fileName, progress, static_cast<size_t>(parsed.Bytes), result).Run(parsed.Doc);
    return result;
}

// The whole file in a buffer of its own (not zeroed first: it is read over at once).
bool ReadWholeFile(const std::string& path, std::unique_ptr<char[]>& out, size_t& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes = static_cast<size_t>(size);
        out = std::make_unique_for_overwrite<char[]>(bytes + 1);
        ok = std::fread(out.get(), 1, bytes, f) == bytes;
    }
    std::fclose(f);
    return ok;
}

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    using namespace std::chrono;
    // Example: 1970-01-01 gives 0, and 1970-01-02 gives 1.
    return sys_days{year{y} / month{m} / day{d}}.time_since_epoch().count();
}

struct Civil {
    int year = 1899;
    unsigned month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

// The day count is fractional, and 25569 is the count of 1970-01-01, as LocalNowDayCount uses it.
// For example, 25569.5 gives 43200 seconds, which is 1970-01-01 12:00:00. A non-finite count gives
// 1970-01-01 00:00:00.
Civil CivilOfDayCount(double dayCount) {
    using namespace std::chrono;
    constexpr double kUnixDay0 = 25569.0;
    const double secondsD = std::isfinite(dayCount) ? std::round((dayCount - kUnixDay0) * 86400.0) : 0.0;
    // Years 1..9999 keep the four-digit fields.
    const double clamped = std::clamp(secondsD, -62135596800.0, 253402300799.0);
    const int64_t seconds = static_cast<int64_t>(clamped);
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // The result is floored toward earlier days. For 25568.75, -21600 seconds gives days 0 and
    // rest -21600, which becomes day -1 and rest 64800, so 1969-12-31 18:00:00.
    if (rest < 0) rest += 86400, --days;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    Civil c;
    c.year = static_cast<int>(ymd.year());
    c.month = static_cast<unsigned>(ymd.month());
    c.day = static_cast<unsigned>(ymd.day());
    c.hour = static_cast<unsigned>(rest / 3600);
    c.minute = static_cast<unsigned>(rest / 60 % 60);
    c.second = static_cast<unsigned>(rest % 60);
    return c;
}

// Uses local time, not UTC, to whole seconds, and builds the same day count that CivilOfDayCount
// reads back. localtime_r is the POSIX call.
double LocalNowDayCount() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    const int64_t days = DaysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                       static_cast<unsigned>(local.tm_mday));
    return static_cast<double>(days) + 25569.0 + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

// "C:\\proj\\road\\" gives "road". An empty text, or one of slashes only, gives an empty name.
std::string LastFolderName(std::string folder) {
    std::replace(folder.begin(), folder.end(), '\\', '/');
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

// The calls are meant to come in pairs: CountOnly first, then the filling call. Data.Parsed is
// always taken out, so a kept parse serves only the next filling call. If the file changed in
// between, it is parsed anew while the arrays keep the old counts, and the caps in the Scanner
// keep writes within them.
TLandXmlReadResult ReadLandXML(XMLdata& Data, bool CountOnly, const std::string& FileName,
                               const std::function<void(int)>& Progress) {
    const std::string path = ResolveDesignPath(FileName);
    std::error_code sizeEc, timeEc;
    const std::uintmax_t bytes = std::filesystem::file_size(path, sizeEc);
    const auto written = std::filesystem::last_write_time(path, timeEc);
    std::shared_ptr<TLandXmlParsed> parsed = std::move(Data.Parsed);
    Data.Parsed.reset();
    if (CountOnly || !parsed || parsed->FileName != path || sizeEc || timeEc || parsed->Bytes != bytes ||
        parsed->Written != written)
        parsed.reset();
    if (!parsed) {
        std::unique_ptr<char[]> buffer;
        size_t read = 0;
        if (!ReadWholeFile(path, buffer, read)) {
            TLandXmlReadResult r;
            r.Opened = false;
            r.Report.push_back("Cannot open " + DesignFileName(FileName));
            platform::warnLog("LandXML", r.Report.back());
            return r;
        }
        const auto reread = [&path] {
            std::unique_ptr<char[]> again;
            size_t n = 0;
            return ReadWholeFile(path, again, n) ? std::string(again.get(), n) : std::string();
        };
        parsed = Parse(std::move(buffer), read, {}, reread, FileName);
        parsed->FileName = path;
        // When the file's size or time could not be read, the parse cannot be matched later, so it
        // is not kept after counting either.
        if (sizeEc || timeEc) parsed->FileName.clear();   // never taken again
        parsed->Written = written;
    }
    TLandXmlReadResult result = Scan(Data, CountOnly, *parsed, FileName, Progress);
    // Only a counting run keeps the parse; after a filling run it is released when `parsed` goes
    // out of scope.
    if (CountOnly && !parsed->FileName.empty()) Data.Parsed = std::move(parsed);
    return result;
}

// The content is copied because the parse changes its buffer. The untouched Content serves as the
// source of a fault's line. No parse is kept, so each call parses again.
TLandXmlReadResult ReadLandXMLBuffer(XMLdata& Data, bool CountOnly, std::string_view Content,
                                     const std::string& FileName, const std::function<void(int)>& Progress) {
    Data.Parsed.reset();
    auto buffer = std::make_unique_for_overwrite<char[]>(Content.size() + 1);
    if (!Content.empty()) std::memcpy(buffer.get(), Content.data(), Content.size());
    const std::shared_ptr<TLandXmlParsed> parsed = Parse(std::move(buffer), Content.size(), Content, {}, FileName);
    return Scan(Data, CountOnly, *parsed, FileName, Progress);
}

// Only & < > and the double quote are replaced, which is enough for text and for double-quoted
// attribute values.
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

// For example, 25569.5 gives "1970-01-01".
std::string FormatDayCountDate(double DayCount) {
    const Civil c = CivilOfDayCount(DayCount);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", c.year, c.month, c.day);
    return text;
}

// For example, 25569.5 gives "12:00:00".
std::string FormatDayCountTime(double DayCount) {
    const Civil c = CivilOfDayCount(DayCount);
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", c.hour, c.minute, c.second);
    return text;
}

// Lines end in CRLF. The Project name is the last folder of ProjectFolder, escaped. The
// Application element is written with no Author inside.
void WriteHeader(std::ostream& Out, double Now, const std::string& ProjectFolder) {
    constexpr const char* kNamespace = "http://www.landxml.org/schema/LandXML-1.1";
    constexpr const char* kSchema = "http://www.landxml.org/schema/LandXML-1.1/LandXML-1.1.xsd";
    Out << "<?xml version=\"1.0\"?>\r\n";
    Out << "<LandXML xmlns=\"" << kNamespace << "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        << " xsi:schemaLocation=\"" << kNamespace << ' ' << kSchema << "\" date=\"" << FormatDayCountDate(Now)
        << "\" time=\"" << FormatDayCountTime(Now) << "\" version=\"1.1\" language=\"English\" readOnly=\"false\">\r\n";
    Out << "<Units>\r\n";
    Out << "<Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\" temperatureUnit=\"celsius\""
           " pressureUnit=\"milliBars\"/>\r\n";
    Out << "</Units>\r\n";
    Out << "<Project name=\"" << XmlEscape(LastFolderName(ProjectFolder)) << "\"></Project>\r\n";
    Out << "<Application manufacturerURL=\"" << kExportManufacturerURL << "\" manufacturer=\"" << kExportManufacturer
        << "\" version=\"2010\" name=\"Tervio\">\r\n";
    Out << "</Application>\r\n";
}

// Stamps the header with the current local time and takes the project name from the settings' last
// file path.
void WriteHeader(std::ostream& Out) { WriteHeader(Out, LocalNowDayCount(), MainSettings().LastFilePath); }

// The coordinates are written to three decimals, with a trailing space inside the element. The
// timestamp is the date, 'T', and the time of the day count `Time`.
void WriteCgPoint(std::ostream& Out, double X, double Y, double Z, double Time, const std::string& Name,
                  const std::string& Code) {
    char coordinates[3 * 40];
    std::snprintf(coordinates, sizeof coordinates, "%.3f %.3f %.3f ", X, Y, Z);
    Out << "<CgPoint name=\"" << XmlEscape(Name) << "\" code=\"" << XmlEscape(Code) << "\" timeStamp=\""
        << FormatDayCountDate(Time) << 'T' << FormatDayCountTime(Time) << "\">" << coordinates << "</CgPoint>\r\n";
}
