// The LandXML reader over arbitrary bytes: the counting run sizes every array, the filling run
// stays within them, every coordinate read is a finite number, and the point-id index finds for
// every face corner what a search from the start finds.
#include "LandXML.h"
#include "TerrainFormXML.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// Aborting instead of returning turns any broken rule into a crash, which the fuzzer records along
// with the input that caused it.
void Check(bool ok) {
    if (!ok) std::abort();
}

bool Finite(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// Reference search from the start: it scans only the first PointCount points and returns the first
// matching index, or -1 when no point matches. With duplicate ids the lowest index wins, so for
// IDs {7, 3, 7} a lookup of 7 must give 0.
int64_t Linear(const Definition& def, int32_t id) {
    for (int32_t i = 0; i < def.PointCount; ++i)
        if (def.Points[static_cast<size_t>(i)].ID == id) return i;
    return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A null data pointer gets length 0, so the view never spans memory that is not there.
    const std::string_view content(reinterpret_cast<const char*>(data), data ? size : 0);
    XMLdata d;
    const TLandXmlReadResult counted = ReadLandXMLBuffer(d, true, content, "fuzz.xml");
    // Both runs share the same XMLdata, so what the first run left in it is present for the
    // second. The two runs must agree on well-formedness and on the report text.
    const TLandXmlReadResult filled = ReadLandXMLBuffer(d, false, content, "fuzz.xml");
    Check(counted.WellFormed == filled.WellFormed && counted.Report == filled.Report);
    Check(d.SurfacesCount == static_cast<int32_t>(d.Surfaces.size()) && d.SurfacesCount <= kMaxXmlGroups);
    Check(d.CgPointGroupCount == static_cast<int32_t>(d.CgPointGroups.size()) && d.CgPointGroupCount <= kMaxXmlGroups);
    Check(d.DrillPlanCount == static_cast<int32_t>(d.DrillPlans.size()) && d.DrillPlanCount <= kMaxXmlGroups);
    // No input may produce parcels.
    Check(d.Parcels.empty());
    for (const XMLSurface& s : d.Surfaces) {
        Check(s.DefinitionCount == static_cast<int32_t>(s.Definitions.size()));
        Check(s.DefinitionCount <= kMaxDefinitionsPerSurfaces);
        for (const Definition& def : s.Definitions) {
            // Points and Faces each hold one entry more than their counts; for example, a
            // PointCount of 4 means 5 points. The finiteness check below also covers that extra
            // entry.
            Check(def.Points.size() == static_cast<size_t>(def.PointCount) + 1);
            Check(def.Faces.size() == static_cast<size_t>(def.FaceCount) + 1);
            for (const xyzID& p : def.Points) Check(Finite(p.X, p.Y, p.Z));
            // The index covers the same first PointCount points that Linear scans, so both search
            // the same range.
            const TPointIdIndex index(def.Points, static_cast<size_t>(def.PointCount));
            // Only the first 64 faces are checked, which bounds the time spent on large surfaces.
            // Corner ids that match no point must give -1 from both searches.
            for (int32_t f = 0; f < def.FaceCount && f < 64; ++f)
                for (int32_t id : def.Faces[static_cast<size_t>(f)]) Check(index.Find(id) == Linear(def, id));
        }
    }
    for (const XMLCgPoints& g : d.CgPointGroups) {
        Check(g.Points.size() == static_cast<size_t>(g.Count));
        for (const XMLCgPoint& p : g.Points) Check(Finite(p.X, p.Y, p.Z));
    }
    for (const XMLDrillPlan& plan : d.DrillPlans) {
        Check(plan.Holes.size() == static_cast<size_t>(plan.HoleCount));
        for (const XMLDrillPlanHole& h : plan.Holes)
            Check(Finite(h.StartX, h.StartY, h.StartZ) && Finite(h.EndX, h.EndY, h.EndZ));
    }
    return 0;
}
