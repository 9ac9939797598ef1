/*
 * Reads and writes the DXF entity kinds this program knows. Each kind takes one group code and
 * value at a time in ProcessGroup: it first offers the group to its base class, then takes the
 * codes of its own kind. It returns true when it took the group and false when it did not.
 * SaveToStream writes the groups back, mostly leaving out values that equal their defaults. Two
 * registries map entity names to factories and find them without regard to case. The full registry
 * serves loading and blocks, and the probe registry maps a few names to an entity that keeps only
 * a position.
 */
#include "ObjectsDXF.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Only the ASCII letters a to z change; every other byte stays as it is.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// <0, 0, >0 as a compares with b, without regard to ASCII case.
int CompareNoCase(std::string_view a, std::string_view b) {
    // Compares the common prefix byte by byte, upper-cased and unsigned. When one string is a
    // prefix of the other, the shorter one sorts first: "ARC" against "arcs" gives -1.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const char x = Upper(a[i]), y = Upper(b[i]);
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The block list is ignored: only the kinds made through MakeWithBlocks get one.
template <class T>
std::unique_ptr<TDXFEntity> Make(TDXFLayersList* layers, TDXFBlocksList*) {
    return std::make_unique<T>(layers);
}
template <class T>
std::unique_ptr<TDXFEntity> MakeWithBlocks(TDXFLayersList* layers, TDXFBlocksList* blocks) {
    return std::make_unique<T>(layers, blocks);
}
// A SOLID is loaded as a 3D face built with true as its second argument.
std::unique_ptr<TDXFEntity> MakeSolid(TDXFLayersList* layers, TDXFBlocksList*) {
    return std::make_unique<TDXF3DFace>(layers, true);
}

}  // namespace

// ---- points ----

bool TDXFOrigoPoint::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    // When XIsEasting is set, codes 10 and 20 trade places, so the file's 10 fills Y. The values
    // are stored as read, with Origin and ToLocal not applied, and every group other than 10, 20
    // and 30 is refused.
    if (TDXFEntity::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    int c = Code;
    if (XIsEasting && (c == 10 || c == 20)) c = c == 10 ? 20 : 10;
    switch (c) {
        case 10: X = ToDouble(Value); return true;
        case 20: Y = ToDouble(Value); return true;
        case 30: Z = ToDouble(Value); return true;
        default: return false;
    }
}

bool TDXFPoint::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    if (TDXFEntity::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    // The point is read through ReadCorner with base code 10, before this kind's own codes are
    // tried.
    if (ReadCorner(Code, Value, 10, Point, Origin, ToLocal, XIsEasting)) return true;
    switch (Code) {
        case 39: Thickness = ToSingle(Value); return true;
        case 210: Extrusion.x = ToSingle(Value); return true;
        case 220: Extrusion.y = ToSingle(Value); return true;
        case 230: Extrusion.z = ToSingle(Value); return true;
        default: return false;
    }
}

void TDXFPoint::SavePointGroups() {
    SaveEntityGroups();
    WritePoint(Point, 10);
    if (Thickness != 0) WriteGroup(39, FloatText(Thickness));
    // A drawing without extrusion groups leaves the vector at zero, which is no direction: the
    // groups are then left out, so that readers take the default (0, 0, 1).
    if (Extrusion.x != 0 || Extrusion.y != 0 || Extrusion.z != 0) WritePoint(Extrusion, 210);
}

void TDXFPoint::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SavePointGroups();
}

bool TDXFVertex::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    // Group 50 is taken but not kept, so it is never written back.
    if (TDXFPoint::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    switch (Code) {
        case 42: Bulge = ToDouble(Value); return true;
        case 50: return true;
        case 70: Flags = ToInteger(Value); return true;
        default: return false;
    }
}

void TDXFVertex::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SavePointGroups();
    // Flags and bulge are written only when they are not 0.
    if (Flags != 0) WriteGroup(70, std::to_string(Flags));
    if (Bulge != 0) WriteGroup(42, FloatText(Bulge));
}

bool TDXFCircle::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    if (TDXFPoint::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    if (Code != 40) return false;
    Radius = ToSingle(Value);
    return true;
}

void TDXFCircle::SaveCircleGroups() {
    SavePointGroups();
    WriteGroup(40, FloatText(Radius));
}

void TDXFCircle::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SaveCircleGroups();
}

bool TDXFArc::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    if (TDXFCircle::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    switch (Code) {
        case 50: StartAngle = ToSingle(Value); return true;
        case 51: EndAngle = ToSingle(Value); return true;
        default: return false;
    }
}

// Both angles are always written, even when they are 0.
void TDXFArc::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SaveCircleGroups();
    WriteGroup(50, FloatText(StartAngle));
    WriteGroup(51, FloatText(EndAngle));
}

bool TDXFLine::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    if (TDXFPoint::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    // The end point is read through ReadCorner with base code 11, the same way as the start point.
    return ReadCorner(Code, Value, 11, EndPoint, Origin, ToLocal, XIsEasting);
}

void TDXFLine::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SavePointGroups();
    WritePoint(EndPoint, 11);
}

// ---- polylines ----

bool TDXFPolyline::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    // Code 0 groups arrive here because the polyline spans several entities. Each VERTEX group
    // before SEQEND creates a vertex, which reads its own groups from the same Stream.
    if (Code == 0) {
        // The group that ends the polyline is handed here too; a VERTEX after SEQEND is not ours.
        if (Value == "VERTEX" && !SeqEndSeen) {
            Vertices.push_back(std::make_unique<TDXFVertex>(Layers));
            Vertices.back()->LoadFromStream(*Stream, Origin, ToLocal, XIsEasting);
            return true;
        }
        if (Value == "SEQEND") {
            SeqEndSeen = true;
            return true;
        }
        // Any other entity name is refused.
        return false;
    }
    if (TDXFPoint::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    switch (Code) {
        // These codes are taken and dropped, so they are neither kept nor written back.
        case 40: case 41: case 66: case 71: case 72: case 73: case 74: case 75: return true;
        case 70: Flags = ToInteger(Value); return true;
        default: return false;
    }
}

// The polyline ends only at the first code 0 group after SEQEND, so its vertices' own code 0
// groups never end it.
bool TDXFPolyline::IsEndGroup(int Code, const std::string&) { return Code == 0 && SeqEndSeen; }

void TDXFPolyline::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SavePointGroups();
    if (Flags != 0) WriteGroup(70, std::to_string(Flags));
    // The vertices are written between the polyline's own groups and the closing SEQEND.
    for (const auto& v : Vertices) v->SaveToStream(S);
    WriteGroup(0, "SEQEND");
}

bool TDXFLwPolyline::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    if (TDXFEntity::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    switch (Code) {
        // Each 10 group starts a new vertex, and the 20 that follows completes it. With XIsEasting
        // the file's 10 fills Point.x, and otherwise Point.y.
        case 10: {
            // A vertex starts at the file's x group whatever the axis order; the component it
            // fills is the exchanged one.
            auto v = std::make_unique<TDXFVertex>(Layers);
            const double value = ToDouble(Value);
            if (XIsEasting) v->Point.x = StoredX(value, Origin, ToLocal);
            else v->Point.y = StoredY(value, Origin, ToLocal);
            // No elevation group is read: z is always what StoredZ gives for 0.
            v->Point.z = StoredZ(0, Origin, ToLocal);
            Vertices.push_back(std::move(v));
            return true;
        }
        // A 20 group that comes before any 10 group is taken and dropped.
        case 20:
            if (!Vertices.empty()) {
                const double value = ToDouble(Value);
                if (XIsEasting) Vertices.back()->Point.y = StoredY(value, Origin, ToLocal);
                else Vertices.back()->Point.x = StoredX(value, Origin, ToLocal);
            }
            return true;
        case 42:
            // The bulge belongs to the vertex most recently started.
            if (!Vertices.empty()) Vertices.back()->Bulge = ToDouble(Value);
            return true;
        case 70: Flags = ToInteger(Value); return true;
        // VertexCount is kept as read, but vertices come only from the 10 groups. Saving writes
        // the real number of vertices.
        case 90: VertexCount = ToInteger(Value); return true;
        default: return false;
    }
}

// The subclass markers are what other programs need to take the groups of this newer kind;
// the reader here passes them over.
void TDXFLwPolyline::SaveSubclassStart() { WriteGroup(100, "AcDbEntity"); }

// Each vertex as its stored x and y (the elevation is not kept), with its bulge when not 0.
void TDXFLwPolyline::SaveToStream(TStream& S) {
    // Only the entity groups are written, not SavePointGroups, so no point, thickness or extrusion
    // is written.
    TDXFIOObject::SaveToStream(S);
    SaveEntityGroups();
    WriteGroup(100, "AcDbPolyline");
    WriteGroup(90, std::to_string(Vertices.size()));
    WriteGroup(70, std::to_string(Flags));
    for (const auto& v : Vertices) {
        WriteGroup(10, FloatText(v->Point.x));
        WriteGroup(20, FloatText(v->Point.y));
        if (v->Bulge != 0) WriteGroup(42, FloatText(v->Bulge));
    }
}

// ---- text, face, insert, block ----

bool TDXFText::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    if (TDXFPoint::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    switch (Code) {
        case 1: Text = Value; return true;
        case 7: Style = Value; return true;
        case 40: Height = ToSingle(Value); return true;
        case 50: Rotation = ToSingle(Value); return true;
        case 71: GenerationFlags = ToInteger(Value); return true;
        case 72: HAlign = ToInteger(Value); return true;
        case 73: VAlign = ToInteger(Value); return true;
        default: return false;
    }
}

// The text and the height are always written. Style, rotation and the flags are written only when
// set.
void TDXFText::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SavePointGroups();
    WriteGroup(1, Text);
    if (!Style.empty()) WriteGroup(7, Style);
    WriteGroup(40, FloatText(Height));
    if (Rotation != 0) WriteGroup(50, FloatText(Rotation));
    if (GenerationFlags != 0) WriteGroup(71, std::to_string(GenerationFlags));
    if (HAlign != 0) WriteGroup(72, std::to_string(HAlign));
    if (VAlign != 0) WriteGroup(73, std::to_string(VAlign));
}

bool TDXF3DFace::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    // The other three corners come through ReadCorner with base codes 11, 12 and 13.
    if (TDXFPoint::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    return ReadCorner(Code, Value, 11, Corner2, Origin, ToLocal, XIsEasting) ||
           ReadCorner(Code, Value, 12, Corner3, Origin, ToLocal, XIsEasting) ||
           ReadCorner(Code, Value, 13, Corner4, Origin, ToLocal, XIsEasting);
}

void TDXF3DFace::LoadFromStream(TStream& S, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    TDXFPoint::LoadFromStream(S, Origin, ToLocal, XIsEasting);
    // The third and fourth points of a SOLID are in the opposite order to those of a 3DFACE.
    if (IsSolid) std::swap(Corner3, Corner4);
    const TAffineVector& a = Point;
    const float ux = Corner2.x - a.x, uy = Corner2.y - a.y, uz = Corner2.z - a.z;
    const float vx = Corner3.x - a.x, vy = Corner3.y - a.y, vz = Corner3.z - a.z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The face is turned to face upward. n is the cross product of corner 2 minus Point and corner
    // 3 minus Point. For example, Point (0,0,0), Corner2 (0,1,0) and Corner3 (1,0,0) give nz = -1.
    // Swapping Point with Corner2 and Corner3 with Corner4 gives the same corners in reverse
    // order, and nz becomes 1. Upright faces (nz 0) and degenerate faces (length 0) stay as read.
    if (length > 0 && nz / length < 0) {
        std::swap(Point, Corner2);
        std::swap(Corner3, Corner4);
    }
}

void TDXF3DFace::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SavePointGroups();
    WritePoint(Corner2, 11);
    WritePoint(Corner3, 12);
    WritePoint(Corner4, 13);
}

bool TDXFInsert::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    // This is set on every group, so it follows the XIsEasting of the last call.
    AxesExchanged = !XIsEasting;
    if (TDXFPoint::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    switch (Code) {
        case 2: BlockName = Value; return true;
        case 41: XScale = ToSingle(Value); return true;
        case 42: YScale = ToSingle(Value); return true;
        case 43: ZScale = ToSingle(Value); return true;
        case 50: Rotation = ToSingle(Value); return true;
        default: return false;
    }
}

void TDXFInsert::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    SavePointGroups();
    WriteGroup(2, BlockName);
    // Scales equal to 1 and a rotation of 0 are left out.
    if (XScale != 1) WriteGroup(41, FloatText(XScale));
    if (YScale != 1) WriteGroup(42, FloatText(YScale));
    if (ZScale != 1) WriteGroup(43, FloatText(ZScale));
    if (Rotation != 0) WriteGroup(50, FloatText(Rotation));
}

bool TDXFBlock::ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) {
    // Inside a block, each code 0 group other than ENDBLK starts an entity, which is made through
    // the full registry.
    if (Code == 0) {
        if (Value == "ENDBLK") return false;
        const TDXFEntityFactory make = DXFEntityClasses().Find(Value);
        if (!make) DXFDebug("Unsupported entity type " + Value);
        std::unique_ptr<TDXFEntity> entity = make ? make(Layers, Blocks) : nullptr;
        // Both unknown kinds and a BLOCK nested inside a block are read into a throwaway object.
        // That object takes their groups, and the block refuses the starting group.
        if (!entity || dynamic_cast<TDXFBlock*>(entity.get())) {
            // Its groups are passed over, so that its name or points do not become the block's.
            TDXFIOObject skipped;
            skipped.LoadFromStream(*Stream, Origin, ToLocal, XIsEasting);
            return false;
        }
        entity->LoadFromStream(*Stream, Origin, ToLocal, XIsEasting);
        Entities.Add(std::move(entity));
        return true;
    }
    if (TDXFEntity::ProcessGroup(Code, Value, Origin, ToLocal, XIsEasting)) return true;
    switch (Code) {
        case 2: Name = Value; return true;
        case 10: case 20: {
            // Exchanged like a point, but block coordinates are never made local.
            const bool x = (Code == 10) == XIsEasting;
            (x ? BasePoint.x : BasePoint.y) = ToSingle(Value);
            return true;
        }
        case 30: BasePoint.z = ToSingle(Value); return true;
        case 70: Flags = ToInteger(Value); return true;
        default: return false;
    }
}

// The block ends only at ENDBLK, not at the code 0 group of any entity inside it.
bool TDXFBlock::IsEndGroup(int Code, const std::string& Value) { return Code == 0 && Value == "ENDBLK"; }

void TDXFBlock::SaveToStream(TStream& S) {
    TDXFIOObject::SaveToStream(S);
    // The block writes its own BLOCK group, because no entity class writes one for it.
    WriteGroup(0, "BLOCK");
    WriteGroup(2, Name);
    WritePoint(BasePoint, 10);
    if (Flags != 0) WriteGroup(70, std::to_string(Flags));
    for (const auto& e : Entities) e->SaveToStream(S);
    WriteGroup(0, "ENDBLK");
}

// ---- registries ----

TDXFClassRegistry::TDXFClassRegistry(std::vector<std::pair<std::string, TDXFEntityFactory>> Classes)
    : classes_(std::move(Classes)) {
    // The keys are upper-cased and sorted so that the order of std::string comparison matches
    // CompareNoCase, which the binary search in Find uses.
    for (auto& c : classes_)
        for (char& ch : c.first) ch = Upper(ch);
    std::sort(classes_.begin(), classes_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

TDXFEntityFactory TDXFClassRegistry::Find(std::string_view Name) const {
    // The search lands on the first key that is not below the name. For example, "LINEX" lands on
    // "LWPOLYLINE" and is not equal to it, so Find returns nullptr. A name in lower case such as
    // "line" finds "LINE".
    const auto it = std::lower_bound(classes_.begin(), classes_.end(), Name,
                                     [](const auto& c, std::string_view n) { return CompareNoCase(c.first, n) < 0; });
    return it != classes_.end() && CompareNoCase(it->first, Name) == 0 ? it->second : nullptr;
}

std::unique_ptr<TDXFEntity> TDXFClassRegistry::Create(std::string_view Name, TDXFLayersList* Layers,
                                                      TDXFBlocksList* Blocks) const {
    // Gives nullptr when the name has no factory.
    const TDXFEntityFactory make = Find(Name);
    return make ? make(Layers, Blocks) : nullptr;
}

const TDXFClassRegistry& DXFEntityClasses() {
    // The table is built once, on the first call. BLOCK and INSERT get the block list, and SOLID
    // gets its own factory.
    static const TDXFClassRegistry classes({
        {"3DFACE", &Make<TDXF3DFace>},
        {"ARC", &Make<TDXFArc>},
        {"BLOCK", &MakeWithBlocks<TDXFBlock>},
        {"CIRCLE", &Make<TDXFCircle>},
        {"INSERT", &MakeWithBlocks<TDXFInsert>},
        {"LINE", &Make<TDXFLine>},
        {"LWPOLYLINE", &Make<TDXFLwPolyline>},
        {"POINT", &Make<TDXFPoint>},
        {"POLYLINE", &Make<TDXFPolyline>},
        {"SOLID", &MakeSolid},
        {"TEXT", &Make<TDXFText>},
        {"VERTEX", &Make<TDXFVertex>},
    });
    return classes;
}

const TDXFClassRegistry& DXFProbeClasses() {
    // Seven names, each mapped to TDXFOrigoPoint, which keeps only the 10, 20 and 30 position.
    // Names not listed, such as 3DFACE, SOLID, POLYLINE, LWPOLYLINE or BLOCK, find no factory
    // here.
    static const TDXFClassRegistry classes({
        {"ARC", &Make<TDXFOrigoPoint>},
        {"CIRCLE", &Make<TDXFOrigoPoint>},
        {"INSERT", &Make<TDXFOrigoPoint>},
        {"LINE", &Make<TDXFOrigoPoint>},
        {"POINT", &Make<TDXFOrigoPoint>},
        {"TEXT", &Make<TDXFOrigoPoint>},
        {"VERTEX", &Make<TDXFOrigoPoint>},
    });
    return classes;
}
