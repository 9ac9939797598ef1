#include "ClickInfo.h"

#include <cstdio>

std::string FileNameWithoutFolder(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {
std::string twoDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Kind texts of a single hit, in this order; the extensions are compared as written.
std::string withKindTexts(const std::string& text) {
    static const std::pair<const char*, const char*> kinds[] = {
        {".VL1", " Anpakke line"}, {".LIN", " GEO line"},         {".DXF", " GEO/3DWin terrainmodel"},
        {".XML", " landXML terrain model"}, {".KOF", " Kof point"}, {".gt", " GT point file"},
        {".xyz", " GT point file"},
    };
    std::string out = text;
    for (const auto& [ext, kind] : kinds)
        if (text.find(ext) != std::string::npos) out += kind;
    return out;
}
}  // namespace

TClickInfo ClickInformation(const std::vector<TClickPick>& picks) {
    TClickInfo info;
    int count = 0;
    std::string text;
    bool pointHandled = false;
    for (const TClickPick& p : picks) {
        if (p.Kind == TClickPickKind::Missing) continue;  // a vanished object is skipped
        if (p.Visible && p.Kind == TClickPickKind::HudText) {
            info.EndedAtHudText = true;
            return info;
        }
        if (!p.Visible) continue;
        switch (p.Kind) {
            case TClickPickKind::DxfLayerMesh:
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
                if (pointHandled) break;  // only the first marker of a click
                pointHandled = true;
                TPointPopUpTexts t;
                t.X = " X:" + twoDecimals(p.X);
                t.Y = " Y:" + twoDecimals(p.Y);
                t.Z = " Z:" + twoDecimals(p.Z);
                t.Code = " Code:" + p.Code;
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
    if (count == 0) info.FileLabel = "No selected line";
    else if (count == 1) info.FileLabel = "Selected:" + withKindTexts(text);
    else info.FileLabel = "Valda:" + text;
    return info;
}
