/*
 * Imports one LandXML file into the terrain scene as several numbered design objects.
 * ImportLandXML builds an XmlImporter, whose Run checks the file's slot in XMLFiles and reads the
 * file twice through ReadLandXML, a counting pass and then a filling pass. It then turns surfaces,
 * CgPoints groups and drill plans into meshes and point markers, each under the next number from
 * FileNo. The three stages share the importer's result R, its loading window (Centre, Range) and a
 * one-time origin offer; a throwing stage skips the stages after it, but the extent centre and
 * summary are still computed. TPointIdIndex maps the point ids of faces to positions, through a
 * dense table or a hash map depending on how spread the ids are.
 */
#include "TerrainFormXML.h"

#include "DesignText.h"
#include "DxfReader.h"
#include "KartF.h"
#include "Log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Markers of CgPoints and drill holes.
constexpr int kXmlMarkerKind = -5;
// Surfaces made by this maker's "Geo" design program are marked for the views.
constexpr const char* kGeoMakerURL = "http://www.geo-design.example";
// Programs whose Surfaces names are not worth showing: their surfaces go by the file's name.
constexpr const char* kFileNamedApplications[] = {"Novapoint", "Tekla Civil", "3D-Win"};
// Dense id tables may be this much wider than the number of points.
constexpr int64_t kDenseSlack = 1024;

// A missing attribute reads " ": no name.
bool HasName(const std::string& name) { return name.find_first_not_of(' ') != std::string::npos; }

// An element's name as part of a display name, which the program handles as a file name.
std::string NamePart(std::string name) {
    // Both separators are replaced, so an element's name cannot add folder levels to the display
    // name; "Top/A" becomes "Top_A".
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    return name;
}

// The trailing separator is kept so a name can be appended directly: "dir/f.xml" gives "dir/", and
// a path without a separator gives an empty folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Single use: Run moves R out, so a second Run would start from a moved-from result.
class XmlImporter {
public:
    // Listed falls back to the path when the host gives no listed name; Name, from DesignFileName,
    // is used in messages.
    XmlImporter(TTerrain& terrain, const std::string& fileName, int fileNo, const TLandXmlImportHost& host)
        : T(terrain), FileName(fileName), FileNo(fileNo), Host(host),
          Listed(host.ListedName.empty() ? fileName : host.ListedName), Name(DesignFileName(fileName)) {}

    TLandXmlImportResult Run() {
        // The slot counts from the load's first LandXML file: FirstXMLFileNo 40 and FileNo 42 give
        // slot 2, which must be below kXmlImportSlots.
        const int slot = FileNo - Host.FirstXMLFileNo;
        if (slot < 0 || slot >= TTerrain::kXmlImportSlots) {
            Fail("Maximum count of XML objects loaded: " + Name + " is not read (" +
                 std::to_string(TTerrain::kXmlImportSlots) + " LandXML slots per load)");
            return std::move(R);
        }
        XMLdata& d = T.XMLFiles[static_cast<size_t>(slot)];
        // Read has already put the failure into R, so nothing is built.
        if (!Read(d)) return std::move(R);
        ReadWindow();
        // stage names the step in the error text; whatever an earlier stage registered stays
        // registered.
        const char* stage = "surfaces";
        try {
            Surfaces(d);
            stage = "points";
            CgPoints(d);
            stage = "DrillPlans";
            DrillPlans(d);
        } catch (const std::exception& e) {
            Fail(std::string("Troubles on ") + stage + ": " + Name + ": " + e.what());
        }
        // The centre comes from whatever Widen recorded, so it is also updated after a failed
        // stage.
        T.ExtentCentre = {(T.ExtentMin.X + T.ExtentMax.X) / 2, (T.ExtentMin.Y + T.ExtentMax.Y) / 2,
                          (T.ExtentMin.Z + T.ExtentMax.Z) / 2};
        Summary();
        return std::move(R);
    }

private:
    // The first pass's report is kept whole; a line from the second pass is added only if not
    // already there, so a problem both passes meet is listed once. A first pass that cannot open
    // the file ends with its last report line as the error; a second that cannot is thrown into
    // the catch and becomes a Fail.
    bool Read(XMLdata& d) {
        try {
            // The bar goes once over both runs, the counting run taking the first half.
            const auto half = [this](int from) -> std::function<void(int)> {
                if (!Host.Progress) return {};
                return [this, from](int percent) { Host.Progress(from + percent / 2); };
            };
            TLandXmlReadResult counted = ReadLandXML(d, true, FileName, half(0));
            for (std::string& line : counted.Report) R.Report.push_back(std::move(line));
            if (!counted.Opened) {
                R.Ok = false;
                R.Error = R.Report.back();
                return false;
            }
            TLandXmlReadResult filled = ReadLandXML(d, false, FileName, half(50));
            for (std::string& line : filled.Report)
                if (std::find(R.Report.begin(), R.Report.end(), line) == R.Report.end()) R.Report.push_back(std::move(line));
            if (!filled.Opened) throw std::runtime_error("the file could not be read again");
        } catch (const std::exception& e) {
            Fail("Error When Parsing file: " + Name + " (" + e.what() + ")");
            return false;
        }
        return true;
    }

    void ReadWindow() {
        Centre = Host.CenterPos ? Host.CenterPos() : TWorldXYZ{};
        Range = Host.MapDist ? Host.MapDist() : TTerrain::kDefaultMapDistM;
    }

    // A square window, not a circle: the X and Y distances must each be strictly below Range, and
    // Z is not checked.
    bool InRange(const xyzID& p) const { return std::abs(Centre.X - p.X) < Range && std::abs(Centre.Y - p.Y) < Range; }

    // Only the first call offers: it comes from the first face whose three corners are found or
    // the first marker, whichever stage reaches one first. The window is then read again.
    void OfferOrigin(double x, double y, double z) {
        if (OriginOffered) return;
        OriginOffered = true;
        if (Host.SetOriginFromFile) Host.SetOriginFromFile(Listed, x, y, z);
        ReadWindow();
    }

    // The next object's number, or -1 (and a report) when it has no scene slot.
    int NextNumber(const std::string& what) {
        // Taken counts every number asked for, refused ones included, so FileNo 10 gives the third
        // object 12. Only the first refusal sets R.Error; later ones only add report lines.
        const int no = FileNo + Taken++;
        if (no >= 0 && no <= kMaxSceneFileNo) return no;
        Note(Name + ": " + what + " would take file number " + std::to_string(no) + ", beyond " +
             std::to_string(kMaxSceneFileNo) + "; it is not loaded");
        if (R.Ok) R.Ok = false, R.Error = R.Report.back();
        return -1;
    }

    void Register(int no, const std::string& displayName) {
        R.FileNumbers.push_back(no);
        if (Host.SetNewFileNumberAndFilename) Host.SetNewFileNumberAndFilename(no, displayName);
    }

    // Each surface, last to first, takes a number even when Mesh later gives it no slot. The
    // reserve counts every face before any is skipped, so it is an upper bound. Register runs only
    // after its triangles are in the mesh.
    void Surfaces(const XMLdata& d) {
        for (size_t k = d.Surfaces.size(); k-- > 0;) {
            const XMLSurface& group = d.Surfaces[k];
            const std::string display = LandXmlSurfaceName(d, k, Listed);
            const int no = NextNumber("surface " + DesignFileName(display));
            if (no < 0) continue;
            TQuadFreeform* surface = Mesh(no);
            if (!surface) continue;
            scene::MeshObject& mesh = surface->meshObjects.back();
            size_t faces = 0;
            for (const Definition& def : group.Definitions) faces += static_cast<size_t>(def.FaceCount);
            mesh.vertices.reserve(mesh.vertices.size() + faces * 3);
            mesh.normals.reserve(mesh.normals.size() + faces * 3);
            for (const Definition& def : group.Definitions) Triangles(def, mesh);
            // An exact string comparison with the maker's constant.
            if (d.Application.ManufacturerURL == kGeoMakerURL) surface->hint = "Geo";
            surface->structureChanged();
            Register(no, display);
        }
    }

    // The scene slot is the number plus kFileSlotOffset; a number whose slot reaches kSurfaceSlots
    // gets no surface. A surface already in the slot is reused with its mesh objects replaced by
    // one new mesh, so a reload keeps no old triangles. Null when SetSurfaceObject refuses the new
    // one.
    TQuadFreeform* Mesh(int no) {
        const int index = no + TTerrain::kFileSlotOffset;
        if (index >= TTerrain::kSurfaceSlots) return nullptr;
        TQuadFreeform* surface = T.SurfaceObjects[static_cast<size_t>(index)];
        if (!surface) {
            auto s = std::make_unique<TQuadFreeform>();
            s->tag = no;
            s->material.front.shininess = 0;
            surface = T.SetSurfaceObject(index, std::move(s));
            if (!surface) return nullptr;
        }
        surface->meshObjects.clear();
        surface->meshObjects.emplace_back().name = FileName;
        return surface;
    }

    void Triangles(const Definition& def, scene::MeshObject& mesh) {
        // Counts are clamped to what is held: a negative count gives 0, and a count above the
        // vector's size is cut to that size.
        const size_t points = std::min(static_cast<size_t>(std::max(def.PointCount, 0)), def.Points.size());
        const size_t faces = std::min(static_cast<size_t>(std::max(def.FaceCount, 0)), def.Faces.size());
        if (faces == 0) return;
        const TPointIdIndex index(def.Points, points);
        // Points are shared by about six faces: each is placed in the scene once.
        std::vector<scene::Vec3> local;
        // Fills at with the three positions; false as soon as an id is kNoPointId or unknown,
        // leaving at partly filled.
        const auto corners = [&](const std::array<int32_t, 3>& ids, std::array<int64_t, 3>& at) {
            for (size_t i = 0; i < 3; ++i)
                if (ids[i] == kNoPointId || (at[i] = index.Find(ids[i])) < 0) return false;
            return true;
        };
        for (size_t f = 0; f < faces; ++f) {
            std::array<int64_t, 3> at{};
            if (!corners(def.Faces[f], at)) {
                ++R.FacesWithoutPoints;
                continue;
            }
            const xyzID& A = def.Points[static_cast<size_t>(at[0])];
            const xyzID& B = def.Points[static_cast<size_t>(at[1])];
            const xyzID& C = def.Points[static_cast<size_t>(at[2])];
            // The conversion waits for the first face whose corners are all found: the origin is
            // offered from that face's first corner, then every point of the definition is
            // converted once. A definition with no such face converts nothing.
            if (local.empty()) {
                OfferOrigin(A.X, A.Y, A.Z);
                local.resize(points);
                for (size_t i = 0; i < points; ++i) {
                    const TAffineVector v = T.Origin.WorldXYZToLocal(def.Points[i].X, def.Points[i].Y, def.Points[i].Z);
                    local[i] = {v.x, v.y, v.z};
                }
            }
            // A corner without a height would put the design 10000 m up: the face is neither drawn
            // nor asked for heights.
            if (A.Z == kXmlNoHeight || B.Z == kXmlNoHeight || C.Z == kXmlNoHeight) {
                ++R.FacesWithoutHeight;
                continue;
            }
            // Only the first two corners are checked, so a face whose third corner lies outside
            // the window is still added.
            if (!(InRange(A) && InRange(B))) {
                ++R.TrianglesOutOfRange;
                continue;
            }
            const scene::Vec3 a = local[static_cast<size_t>(at[0])], b = local[static_cast<size_t>(at[1])],
                              c = local[static_cast<size_t>(at[2])];
            // Each triangle is stored with a normal whose z is not negative, and its corner order
            // is chosen so that the right-hand rule over it gives that normal; a vertical face
            // (n.z 0) takes the second branch.
            const scene::Vec3 n = scene::normalized(scene::cross(a - b, c - b));
            if (n.z > 0) Store(mesh, b, a, c, n);
            else Store(mesh, a, b, c, -n);
            // The extent uses the world coordinates of all three corners.
            Widen(A), Widen(B), Widen(C);
            ++R.Triangles;
        }
    }

    // A flat face: the same normal for each of its three vertices.
    static void Store(scene::MeshObject& mesh, scene::Vec3 p, scene::Vec3 q, scene::Vec3 r, scene::Vec3 n) {
        mesh.vertices.insert(mesh.vertices.end(), {p, q, r});
        mesh.normals.insert(mesh.normals.end(), {n, n, n});
    }

    // The scene's extent, as the DXF import keeps it.
    void Widen(const xyzID& p) {
        const double v[3] = {p.X, p.Y, p.Z};
        double* lo[3] = {&T.ExtentMin.X, &T.ExtentMin.Y, &T.ExtentMin.Z};
        double* hi[3] = {&T.ExtentMax.X, &T.ExtentMax.Y, &T.ExtentMax.Z};
        for (int i = 0; i < 3; ++i) {
            // Per axis, a coordinate farther than kDxfFarthestExtentM from zero is left out; the
            // negated comparison also leaves out NaN.
            if (!(std::abs(v[i]) <= kDxfFarthestExtentM)) continue;
            *lo[i] = std::min(*lo[i], v[i]);
            *hi[i] = std::max(*hi[i], v[i]);
        }
    }

    // Markers are not checked against the window; each carries its object's number.
    void Marker(double x, double y, double z, int no, const std::string& label) {
        OfferOrigin(x, y, z);
        T.AddPointMarker(kXmlMarkerKind, TWorldXYZ{x, y, z}, no, label, 0);
        ++R.Markers;
    }

    void CgPoints(XMLdata& d) {
        const std::string folder = FolderOf(Listed);
        for (size_t k = d.CgPointGroups.size(); k-- > 0;) {
            const XMLCgPoints& group = d.CgPointGroups[k];
            // An unnamed group gives only the folder and the suffix: "dir/" gives "dir/.XML
            // CgPoints".
            const std::string display = folder + (HasName(group.Name) ? NamePart(group.Name) : std::string()) + ".XML CgPoints";
            const int no = NextNumber("CgPoints " + DesignFileName(display));
            if (no < 0) continue;
            for (const XMLCgPoint& p : group.Points) Marker(p.X, p.Y, p.Z, no, p.Code);
            Register(no, display);
        }
        d.CgPointGroupCount = 0;
    }

    void DrillPlans(XMLdata& d) {
        for (size_t k = d.DrillPlans.size(); k-- > 0;) {
            // A plan is named by its position from 1 in messages, and every plan registers under
            // Listed, so several plans share one display name.
            const int no = NextNumber("drill plan " + std::to_string(k + 1));
            if (no < 0) continue;
            for (const XMLDrillPlanHole& h : d.DrillPlans[k].Holes) Marker(h.StartX, h.StartY, h.StartZ, no, h.HoleId);
            Register(no, Listed);
        }
        d.DrillPlanCount = 0;
    }

    // Triangles outside the window are only counted in R, not reported.
    void Summary() {
        if (R.FacesWithoutPoints > 0)
            Note(Name + ": " + std::to_string(R.FacesWithoutPoints) +
                 " faces name a point that its surface does not hold; they are skipped");
        if (R.FacesWithoutHeight > 0)
            Note(Name + ": " + std::to_string(R.FacesWithoutHeight) +
                 " faces use a point without a height (fewer than three numbers); they are left out of the surface");
    }

    void Note(const std::string& text) {
        R.Report.push_back(text);
        platform::warnLog("LandXML", text);
    }

    // A later Fail replaces Error, so Error holds the last failure while Report holds them all.
    void Fail(const std::string& text) {
        Note(text);
        R.Ok = false;
        R.Error = text;
    }

    TTerrain& T;
    const std::string FileName;
    const int FileNo;
    const TLandXmlImportHost& Host;
    const std::string Listed, Name;
    TLandXmlImportResult R;
    TWorldXYZ Centre;
    double Range = TTerrain::kDefaultMapDistM;
    bool OriginOffered = false;
    int Taken = 0;
};

}  // namespace

// The table is dense when the ids span less than 2 × Count + kDenseSlack: 1000 points with ids
// 1..1000 (span 999) get a 1000-entry table, while ids 1..5000 (span 4999) go to the map. Both
// keep the first position of a repeated id: the dense table by the at < 0 check, the map by
// try_emplace. The span is computed in 64 bits, so it cannot overflow for int32 ids.
TPointIdIndex::TPointIdIndex(const std::vector<xyzID>& Points, size_t Count) {
    Count = std::min(Count, Points.size());
    if (Count == 0) return;
    int64_t lo = Points[0].ID, hi = Points[0].ID;
    for (size_t i = 0; i < Count; ++i) lo = std::min<int64_t>(lo, Points[i].ID), hi = std::max<int64_t>(hi, Points[i].ID);
    Min = lo;
    if (hi - lo < 2 * static_cast<int64_t>(Count) + kDenseSlack) {
        Dense.assign(static_cast<size_t>(hi - lo + 1), -1);
        for (size_t i = 0; i < Count; ++i) {
            int32_t& at = Dense[static_cast<size_t>(Points[i].ID - lo)];
            if (at < 0) at = static_cast<int32_t>(i);
        }
        return;
    }
    Sparse.reserve(Count);
    for (size_t i = 0; i < Count; ++i) Sparse.try_emplace(Points[i].ID, static_cast<int32_t>(i));
}

// An id outside [Min, Min + size) gives -1 without indexing.
int64_t TPointIdIndex::Find(int32_t Id) const {
    if (!Dense.empty()) {
        const int64_t at = static_cast<int64_t>(Id) - Min;
        return at >= 0 && at < static_cast<int64_t>(Dense.size()) ? Dense[static_cast<size_t>(at)] : -1;
    }
    const auto it = Sparse.find(Id);
    return it == Sparse.end() ? -1 : it->second;
}

// The file-named form wins for the listed applications and for an index past the surfaces;
// otherwise the surface's own name, then its first definition's name. Listed "dir/site.xml" and
// surface "Top/A" give "dir/Top_A.XML Surface".
std::string LandXmlSurfaceName(const XMLdata& Data, size_t Index, const std::string& ListedName) {
    const std::string fileNamed = ListedName + " Surface";
    for (const char* app : kFileNamedApplications)
        if (Data.Application.AppName == app) return fileNamed;
    if (Index >= Data.Surfaces.size()) return fileNamed;
    const XMLSurface& s = Data.Surfaces[Index];
    const std::string folder = FolderOf(ListedName);
    if (HasName(s.Name)) return folder + NamePart(s.Name) + ".XML Surface";
    if (!s.Definitions.empty() && HasName(s.Definitions.front().Name))
        return folder + NamePart(s.Definitions.front().Name) + ".XML Surface";
    return fileNamed;
}

TLandXmlImportResult ImportLandXML(TTerrain& Terrain, const std::string& FileName, int FileNo,
                                   const TLandXmlImportHost& Host) {
    return XmlImporter(Terrain, FileName, FileNo, Host).Run();
}
