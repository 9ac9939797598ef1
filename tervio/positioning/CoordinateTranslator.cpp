/*
 * Wraps one PROJ context and at most one projection handle per translator. The constructor creates
 * the context with logging and networking off, puts the data folder ahead of PROJ's own folders,
 * then tries the default definition. SetDefinition drops the old handle and strips the datum-shift
 * keywords through ProjectionOnlyDefinition. It keeps the new handle only when PROJ accepts the
 * text as a forward projection taking angles. Forward turns degrees into radians, projects, and
 * records in error_ why any step failed.
 */
#include "CoordinateTranslator.h"

#include "Paths.h"

#include <proj.h>

#include <cmath>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// The datums PROJ's +datum= knew when the stored definitions were written, with their ellipsoids.
struct DatumEllipsoid {
    const char* datum;
    const char* ellps;
};
// Matched case-insensitively against the +datum= value; a datum missing from this table passes to
// PROJ unchanged, with whatever shift PROJ gives it.
constexpr DatumEllipsoid kDatumEllipsoids[] = {
    {"WGS84", "WGS84"},       {"GGRS87", "GRS80"},         {"NAD83", "GRS80"},  {"NAD27", "clrk66"},
    {"potsdam", "bessel"},    {"carthage", "clrk80ign"},   {"hermannskogel", "bessel"},
    {"ire65", "mod_airy"},    {"nzgd49", "intl"},          {"OSGB36", "airy"},
};

// The keyword without its leading '+' and without "=value", e.g. "+ellps=GRS80" gives "ellps" and
// "+no_defs" gives "no_defs".
std::string_view keyOf(std::string_view token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    return token.substr(0, token.find('='));
}

// Empty both for a token without '=' and for one that ends in '='.
std::string_view valueOf(std::string_view token) {
    const size_t eq = token.find('=');
    return eq == std::string_view::npos ? std::string_view{} : token.substr(eq + 1);
}

bool isShiftKeyword(std::string_view key) {
    return platform::iequals(key, "towgs84") || platform::iequals(key, "nadgrids") ||
           platform::iequals(key, "geoidgrids");
}

// PROJ's default search folders (":"-separated in proj_info) after `first`.
std::vector<std::string> searchFolders(const std::string& first) {
    std::vector<std::string> folders;
    if (!first.empty()) folders.push_back(first);
    // A null search path from PROJ is read as an empty one.
    const char* sys = proj_info().searchpath;
    std::string_view rest = sys ? sys : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string_view one = rest.substr(0, colon);
        if (!one.empty()) folders.emplace_back(one);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    // When PROJ names no folders of its own, /usr/share/proj is added, so a system folder always
    // follows the data folder.
    if (folders.size() <= (first.empty() ? 0u : 1u)) folders.emplace_back("/usr/share/proj");
    return folders;
}

}  // namespace

std::string ProjectionOnlyDefinition(std::string_view definition) {
    std::vector<std::string> tokens;
    std::istringstream in{std::string(definition)};
    for (std::string t; in >> t;) tokens.push_back(t);

    // Scanned before the output pass, so a +datum= placed before an explicit +ellps=, +a= or +R=
    // is dropped rather than becoming a second ellipsoid.
    bool hasEllipsoid = false;
    for (const std::string& t : tokens) {
        const std::string_view k = keyOf(t);
        if (platform::iequals(k, "ellps") || platform::iequals(k, "a") || platform::iequals(k, "R")) hasEllipsoid = true;
    }
    std::string out;
    for (const std::string& t : tokens) {
        const std::string_view k = keyOf(t);
        std::string kept = t;
        if (isShiftKeyword(k)) continue;
        if (platform::iequals(k, "datum")) {
            const DatumEllipsoid* known = nullptr;
            for (const DatumEllipsoid& d : kDatumEllipsoids)
                if (platform::iequals(valueOf(t), d.datum)) known = &d;
            if (known) {
                if (hasEllipsoid) continue;
                // E.g. "+proj=utm +zone=33 +datum=NAD27 +towgs84=0,0,0" becomes "+proj=utm
                // +zone=33 +ellps=clrk66"; setting hasEllipsoid then drops any later known
                // +datum=.
                kept = std::string("+ellps=") + known->ellps;
                hasEllipsoid = true;
            }
        }
        if (!out.empty()) out += ' ';
        out += kept;
    }
    return out;
}

TCoordinateTranslator::TCoordinateTranslator(std::string dataPath)
    : dataPath_(platform::toNativePath(dataPath)) {
    context_ = proj_context_create();
    if (context_) {
        proj_log_level(context_, PJ_LOG_NONE);
        proj_context_set_enable_network(context_, 0);
        const std::vector<std::string> folders = searchFolders(dataPath_);
        // The pointers borrow from `folders`, which outlives the call that reads them.
        std::vector<const char*> raw;
        for (const std::string& f : folders) raw.push_back(f.c_str());
        proj_context_set_search_paths(context_, static_cast<int>(raw.size()), raw.data());
    }
    SetDefinition(kDefaultProjDefinition);
}

TCoordinateTranslator::~TCoordinateTranslator() {
    release();
    if (context_) proj_context_destroy(context_);
}

void TCoordinateTranslator::release() {
    if (handle_) proj_destroy(handle_);
    handle_ = nullptr;
}

bool TCoordinateTranslator::SetDefinition(std::string_view definition) {
    // The old handle is released and the text recorded before any check, so every failing call
    // leaves no handle while ProjDefinition() still shows the rejected text.
    release();
    definition_ = std::string(definition);
    error_.clear();
    if (!context_) {
        error_ = std::string(kProjInitFailedText) + " (no PROJ context)";
        return false;
    }
    const std::string cleaned = ProjectionOnlyDefinition(definition);
    if (cleaned.empty()) {
        error_ = std::string(kProjInitFailedText) + " (empty definition)";
        return false;
    }
    PJ* p = proj_create(context_, cleaned.c_str());
    if (!p) {
        const int err = proj_context_errno(context_);
        const char* why = err ? proj_context_errno_string(context_, err) : nullptr;
        error_ = std::string(kProjInitFailedText) + " (" + (why ? why : "rejected") + ": " + cleaned + ")";
        return false;
    }
    // CRS objects and operations whose forward direction does not take angles are refused, since
    // Forward feeds radians; p is destroyed here because handle_ stays null.
    if (proj_is_crs(p) || !proj_angular_input(p, PJ_FWD)) {
        proj_destroy(p);
        error_ = std::string(kProjInitFailedText) + " (not a projection of geographic coordinates: " + cleaned + ")";
        return false;
    }
    handle_ = p;
    return true;
}

bool TCoordinateTranslator::Forward(double latitudeDeg, double longitudeDeg, TProjected& out) {
    if (!handle_) {
        if (error_.empty()) error_ = kProjInitFailedText;
        return false;
    }
    // Reset first so an error left by an earlier point is not read as this one's.
    proj_errno_reset(handle_);
    // PROJ wants longitude first, in radians: degrees times pi/180, e.g. 10° becomes about 0.1745.
    PJ_COORD in = proj_coord(longitudeDeg * 0.0174532925199432958, latitudeDeg * 0.0174532925199432958, 0, 0);
    const PJ_COORD r = proj_trans(handle_, PJ_FWD, in);
    const int err = proj_errno(handle_);
    // A non-finite easting or northing is a failure even when PROJ sets no error number.
    if (err != 0 || !std::isfinite(r.xy.x) || !std::isfinite(r.xy.y)) {
        const char* why = err ? proj_context_errno_string(context_, err) : "no finite result";
        error_ = std::string("PROJ cannot project this position (") + (why ? why : "error") + ")";
        return false;
    }
    // The error text is cleared only on success, matching ErrorText()'s promise.
    error_.clear();
    out.Easting = r.xy.x;
    out.Northing = r.xy.y;
    return true;
}
