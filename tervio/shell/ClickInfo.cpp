/*
 * Turns a list of picked scene objects into the click's file label and point pop-up, and finds the
 * drawn line segment nearest to a click ray. ClickInformation walks the picks in order and stops
 * at the first visible head-up text. The segment functions share ClosestPoints, which clamps both
 * segment parameters to 0..1. NearestNodePair and PointNearestNodePairs read the node list as
 * consecutive pairs, so an odd last node is ignored.
 */
#include "ClickInfo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

// Either separator counts, so "a/b\c.dxf" gives "c.dxf". A path without a separator comes back
// unchanged, and a trailing separator gives an empty name.
std::string FileNameWithoutFolder(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {
std::string twoDecimals(double v) {
    char buf[64];
    // Fixed notation with two decimals, e.g. 3.14159 becomes "3.14". snprintf truncates to the
    // buffer rather than writing past it.
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Kind texts of a single hit, in this order. The extensions are compared as written, case and
// all: the loader keeps file names upper-cased, so ".gt" and ".xyz" match only names that reach
// this label some other way.
std::string withKindTexts(const std::string& text) {
    static const std::pair<const char*, const char*> kinds[] = {
        {".VL1", " Anpakke line"}, {".LIN", " GEO line"},         {".DXF", " GEO/3DWin terrainmodel"},
        {".XML", " landXML terrain model"}, {".KOF", " Kof point"}, {".gt", " GT point file"},
        {".xyz", " GT point file"},
    };
    // Each extension found anywhere in the text appends its kind. This is a substring search, not
    // an ending test, so a text holding both ".DXF" and ".XML" gets both kinds.
    std::string out = text;
    for (const auto& [ext, kind] : kinds)
        if (text.find(ext) != std::string::npos) out += kind;
    return out;
}

TClickVec sub(TClickVec a, TClickVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(TClickVec a, TClickVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
}  // namespace

TClickInfo ClickInformation(const std::vector<TClickPick>& picks) {
    // count tallies layer meshes plus every file name of line and surface picks. One line object
    // held by two files counts 2 and so gives the "Valda:" label. Point markers and other kinds
    // never count.
    TClickInfo info;
    int count = 0;
    std::string text;
    bool pointHandled = false;
    for (const TClickPick& p : picks) {
        if (p.Kind == TClickPickKind::Missing) continue;  // a vanished object is skipped
        // The walk ends here with the flag set and no file label. A pop-up taken from an earlier
        // marker stays in the result.
        if (p.Visible && p.Kind == TClickPickKind::HudText) {
            info.EndedAtHudText = true;
            return info;
        }
        // Invisible picks of any kind, hidden head-up texts included, are skipped without
        // counting.
        if (!p.Visible) continue;
        switch (p.Kind) {
            case TClickPickKind::DxfLayerMesh:
                // Layer names are joined with no separator, unlike the file names below, which
                // each get a trailing space.
                text += p.Name;
                ++count;
                break;
            case TClickPickKind::DesignLine:
            case TClickPickKind::DesignSurface:
                for (const std::string& f : p.FileNames) {
                    text += FileNameWithoutFolder(f) + " ";
                    ++count;
                }
                break;
            case TClickPickKind::PointMarker: {
                // The pop-up and marker index come from the first visible marker in pick order.
                if (pointHandled) break;  // only the first marker of a click
                pointHandled = true;
                TPointPopUpTexts t;
                t.X = " X:" + twoDecimals(p.X);
                t.Y = " Y:" + twoDecimals(p.Y);
                t.Z = " Z:" + twoDecimals(p.Z);
                t.Code = " Code:" + p.Code;
                // Tag -1 means the point log. Otherwise the source is the first file name, and an
                // empty list leaves just " file:".
                t.File = p.Tag == -1 ? std::string(" file: PointsLog.CSV")
                                     : " file:" + (p.FileNames.empty() ? std::string() : FileNameWithoutFolder(p.FileNames.front()));
                info.PopUp = t;
                info.MarkerIndex = p.MarkerIndex;
                info.PointX = p.X;
                info.PointY = p.Y;
                info.PointZ = p.Z;
                break;
            }
            default:
                break;
        }
    }
    // Example: a line held by "C:\x\ROAD.LIN" gives text "ROAD.LIN " and the label
    // "Selected:ROAD.LIN  GEO line". A single layer "Ground" gives "Selected:Ground".
    if (count == 0) info.FileLabel = "No selected line";
    else if (count == 1) info.FileLabel = "Selected:" + withKindTexts(text);
    else info.FileLabel = "Valda:" + text;
    return info;
}

namespace {
// The closest points of the segments a..b and c..d: pa on the first, pc on the second.
void ClosestPoints(TClickVec a, TClickVec b, TClickVec c, TClickVec d, TClickVec& pa, TClickVec& pc) {
    // Closest points of two segments (parameters s on a..b, t on c..d, each clamped to 0..1).
    const TClickVec u = sub(b, a), v = sub(d, c), w = sub(a, c);
    // These are the terms of |w + s·u − t·v|². den is zero for parallel segments.
    const double uu = dot(u, u), uv = dot(u, v), vv = dot(v, v), uw = dot(u, w), vw = dot(v, w);
    const double den = uu * vv - uv * uv;
    double s = 0, t = 0;
    // Segments shorter than about 1e-9 m act as points. Two such points give their own distance;
    // one point alone is projected onto the other segment.
    if (uu <= 1e-18 && vv <= 1e-18) {
        s = t = 0;
    } else if (uu <= 1e-18) {
        t = std::clamp(vw / vv, 0.0, 1.0);
    } else if (vv <= 1e-18) {
        s = std::clamp(-uw / uu, 0.0, 1.0);
    } else {
        // When den is tiny against uu·vv (nearly parallel lines), s is fixed at 0. Otherwise s is
        // the unclamped line minimum, clamped to 0..1.
        s = den > 1e-12 * uu * vv ? std::clamp((uv * vw - vv * uw) / den, 0.0, 1.0) : 0.0;
        // t is the best parameter on c..d for that s. If it leaves 0..1, it is clamped, and s is
        // recomputed against the clamped end (c or d).
        t = (uv * s + vw) / vv;
        if (t < 0) {
            t = 0;
            s = std::clamp(-uw / uu, 0.0, 1.0);
        } else if (t > 1) {
            t = 1;
            s = std::clamp((uv - uw) / uu, 0.0, 1.0);
        }
    }
    pa = {a.x + s * u.x, a.y + s * u.y, a.z + s * u.z};
    pc = {c.x + t * v.x, c.y + t * v.y, c.z + t * v.z};
}
}  // namespace

// Example: (0,0,0)–(2,0,0) against (1,−1,1)–(1,1,1) gives s = t = 0.5, pa (1,0,0), pc (1,0,1) and
// distance 1.
double SegmentDistance(TClickVec a, TClickVec b, TClickVec c, TClickVec d) {
    TClickVec pa, pc;
    ClosestPoints(a, b, c, d, pa, pc);
    const TClickVec diff = sub(pa, pc);
    return std::sqrt(dot(diff, diff));
}

int NearestNodePair(const std::vector<TClickVec>& nodes, TClickVec p, TClickVec q) {
    double best = 9999.0;
    int at = -1;
    // The strict < keeps the first pair on ties. A pair is chosen only when nearer than 9999; if
    // none is, the result is −1.
    for (size_t i = 0; i + 1 < nodes.size(); i += 2) {
        const double d = SegmentDistance(nodes[i], nodes[i + 1], p, q);
        if (d < best) {
            best = d;
            at = static_cast<int>(i);
        }
    }
    return at;
}

TClickVec PointNearestNodePairs(const std::vector<TClickVec>& nodes, TClickVec p, TClickVec q) {
    // An empty or one-node list returns p. A negative start distance makes the first pair win
    // before any comparison.
    TClickVec best = p;
    double bestDistance = -1;
    for (size_t i = 0; i + 1 < nodes.size(); i += 2) {
        TClickVec onPair, onRay;
        ClosestPoints(nodes[i], nodes[i + 1], p, q, onPair, onRay);
        const TClickVec diff = sub(onPair, onRay);
        const double d = dot(diff, diff);
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            // The point on the ray is kept, not the point on the drawn pair. Squared distances
            // suffice for the comparison.
            best = onRay;
        }
    }
    return best;
}
