// The entity kinds of the DXF drawing model (TypesDXF.h): one class per supported kind, the block and
// the two name registries. Every object reads its own groups (TypesDXF.h gives the reading context
// and the error policy).
//
// Kinds and what they keep besides the entity groups (layer, colour, line type, visibility):
//   POINT       Point, Thickness, Extrusion
//   VERTEX      + Flags, Bulge
//   CIRCLE      + Radius;  ARC + StartAngle, EndAngle (degrees)
//   LINE        + EndPoint
//   POLYLINE    + Flags and the VERTEX entities up to SEQEND (ends at the first group 0 after it)
//   LWPOLYLINE  Flags, VertexCount as read, one vertex per group 10 (a 20 or 42 before the first
//               10 is dropped); with x and y exchanged a vertex still starts at the file's 10
//   TEXT        + Text, Style, Height, Rotation, GenerationFlags, HAlign, VAlign
//   3DFACE      + Corner2..4 (Point is corner 1); faces up after loading: when the normal of
//               corners 1, 2, 3 points down, the corner order is reversed (1<->2, 3<->4, which
//               keeps a triangle's repeated last corner and a quad's outline)
//   SOLID       read as a 3DFACE; its corners 3 and 4 are exchanged first, since DXF stores a
//               solid's corners in zig-zag order, so the four corners run round the outline
//   INSERT      + BlockName, X/Y/ZScale (1 when absent), Rotation
//   BLOCK       Name, BasePoint (exchanged like a point, never made local), Flags and its entities
//               up to ENDBLK
// TDXFOrigoPoint reads the first point of a drawing in world doubles (X north, Y east), never local.
#pragma once
#include "TypesDXF.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDXFOrigoPoint : public TDXFEntity {
public:
    using TDXFEntity::TDXFEntity;
    double X = 0, Y = 0, Z = 0;

    std::string GetEntityName() const override { return "POINT"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
};

class TDXFPoint : public TDXFEntity {
public:
    using TDXFEntity::TDXFEntity;
    TAffineVector Point;
    float Thickness = 0;
    TAffineVector Extrusion;

    std::string GetEntityName() const override { return "POINT"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;

protected:
    void SavePointGroups();
};

class TDXFVertex : public TDXFPoint {
public:
    using TDXFPoint::TDXFPoint;
    int32_t Flags = 0;
    double Bulge = 0;

    std::string GetEntityName() const override { return "VERTEX"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;
};

class TDXFCircle : public TDXFPoint {
public:
    using TDXFPoint::TDXFPoint;
    float Radius = 0;

    std::string GetEntityName() const override { return "CIRCLE"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;

protected:
    void SaveCircleGroups();
};

class TDXFArc : public TDXFCircle {
public:
    using TDXFCircle::TDXFCircle;
    float StartAngle = 0, EndAngle = 0;   // degrees

    std::string GetEntityName() const override { return "ARC"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;
};

class TDXFLine : public TDXFPoint {
public:
    using TDXFPoint::TDXFPoint;
    TAffineVector EndPoint;

    std::string GetEntityName() const override { return "LINE"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;
};

class TDXFPolyline : public TDXFPoint {
public:
    using TDXFPoint::TDXFPoint;
    bool SeqEndSeen = false;
    int32_t Flags = 0;
    std::vector<std::unique_ptr<TDXFVertex>> Vertices;

    std::string GetEntityName() const override { return "POLYLINE"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    bool IsEndGroup(int Code, const std::string& Value) override;
    void SaveToStream(TStream& Stream) override;
};

class TDXFLwPolyline : public TDXFEntity {
public:
    using TDXFEntity::TDXFEntity;
    int32_t Flags = 0;
    int32_t VertexCount = 0;   // group 90 as read
    std::vector<std::unique_ptr<TDXFVertex>> Vertices;

    std::string GetEntityName() const override { return "LWPOLYLINE"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;

protected:
    void SaveSubclassStart() override;
};

class TDXFText : public TDXFPoint {
public:
    using TDXFPoint::TDXFPoint;
    std::string Text, Style;
    float Height = 0, Rotation = 0;   // rotation in degrees
    int32_t GenerationFlags = 0, HAlign = 0, VAlign = 0;

    std::string GetEntityName() const override { return "TEXT"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;
};

class TDXF3DFace : public TDXFPoint {
public:
    explicit TDXF3DFace(TDXFLayersList* Layers = nullptr, bool Solid = false) : TDXFPoint(Layers), IsSolid(Solid) {}
    TAffineVector Corner2, Corner3, Corner4;
    bool IsSolid = false;   // read from a SOLID

    std::string GetEntityName() const override { return "3DFACE"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void LoadFromStream(TStream& Stream, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;
};

class TDXFInsert : public TDXFPoint {
public:
    TDXFInsert(TDXFLayersList* Layers = nullptr, TDXFBlocksList* Blocks = nullptr) : TDXFPoint(Layers), Blocks(Blocks) {}
    TDXFBlocksList* Blocks = nullptr;   // not owned
    std::string BlockName;
    float XScale = 1, YScale = 1, ZScale = 1;
    float Rotation = 0;   // degrees, counter-clockwise from the file's x towards its y
    // Read with x and y exchanged: the rotation then turns from the model's y towards its x, and
    // XScale applies along the model's y.
    bool AxesExchanged = false;

    std::string GetEntityName() const override { return "INSERT"; }
    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    void SaveToStream(TStream& Stream) override;
};

class TDXFBlock : public TDXFEntity {
public:
    TDXFBlock(TDXFLayersList* Layers = nullptr, TDXFBlocksList* Blocks = nullptr) : TDXFEntity(Layers), Blocks(Blocks) {}
    TDXFEntitiesList Entities;
    TDXFBlocksList* Blocks = nullptr;   // not owned
    TAffineVector BasePoint;
    std::string Name;
    int32_t Flags = 0;

    bool ProcessGroup(int Code, const std::string& Value, TTerrainOrigin& Origin, bool ToLocal, bool XIsEasting) override;
    bool IsEndGroup(int Code, const std::string& Value) override;
    void SaveToStream(TStream& Stream) override;
};

// A name registry: entity names (compared without regard to case) to the class read for them.
using TDXFEntityFactory = std::unique_ptr<TDXFEntity> (*)(TDXFLayersList* Layers, TDXFBlocksList* Blocks);

class TDXFClassRegistry {
public:
    TDXFClassRegistry(std::vector<std::pair<std::string, TDXFEntityFactory>> Classes);
    TDXFEntityFactory Find(std::string_view Name) const;
    bool Contains(std::string_view Name) const { return Find(Name) != nullptr; }
    // The object for the name, or none.
    std::unique_ptr<TDXFEntity> Create(std::string_view Name, TDXFLayersList* Layers, TDXFBlocksList* Blocks) const;

private:
    std::vector<std::pair<std::string, TDXFEntityFactory>> classes_;   // upper case, sorted
};

// 3DFACE, ARC, BLOCK, CIRCLE, INSERT, LINE, LWPOLYLINE, POINT, POLYLINE, SOLID, TEXT, VERTEX.
const TDXFClassRegistry& DXFEntityClasses();
// ARC, CIRCLE, INSERT, LINE, POINT, TEXT, VERTEX, all read as TDXFOrigoPoint: the first point of
// a drawing.
const TDXFClassRegistry& DXFProbeClasses();
