// What the main window and the guidance loop ask of the 3D scene and the design data. The scene
// form implements it; tests use a recording stand-in. World coordinates: X north, Y east, Z up, m.
#pragma once
#include <array>
#include <string>
#include <vector>

struct TWorldPoint {
    double X = 0, Y = 0, Z = 0;
};

// A position in the scene's axes: x east, y north, z up, m.
struct TScenePoint {
    double x = 0, y = 0, z = 0;
};

// A node of a cross-section line: horizontal offset from the alignment (negative left) and height, m.
struct TProfileNode {
    double Offset = 0, Height = 0;
    bool operator==(const TProfileNode&) const = default;
};
inline constexpr int kFrontProfileNodes = 102;

struct TMachineData;

struct TSurfaceHit {
    TWorldPoint Point;        // the hit, design height in Z (scene origin height added)
    TWorldPoint Normal;
};

class ITerrainServices {
public:
    virtual ~ITerrainServices() = default;

    // End of the scene's start-up set-up: lays out the views, copies settings into the controls
    // and clears StartingUp. Layout requests made before it do nothing.
    virtual void TerrainInit() = 0;
    virtual void SetMachineDisplayMode(bool dualReceivers, bool bladeMachine) = 0;
    virtual void SetBucketEdgeWidth(double widthM) = 0;
    virtual void ShowBucketModel(bool visible) = 0;
    virtual void ScaleMachineModel() = 0;
    virtual void SetBucketTip(const TWorldPoint& tip) = 0;
    // Moves the model to the point. Sets MotionCountdown to 50 when the point moved more than
    // RedrawFilter cm since the last redraw, else counts it down to 0.
    virtual void UpdateMachinePose(const TWorldPoint& point, double alignmentDirectionGon, double headingGon) = 0;
    virtual void SetMachinePosition(const TWorldPoint& point) = 0;
    virtual void SetMachineDirection(double vx, double vy, double vz) = 0;
    virtual void PlaceFrontProfile(const TWorldPoint& point, double directionGon) = 0;
    virtual void PlaceLayerLines(const TWorldPoint& point, double directionGon) = 0;
    virtual void SetGuideLines(double angleDeg) = 0;
    // The scene positions of the machine model's chassis and bucket parts, as last posed.
    virtual void GetModelPartPositions(TScenePoint& chassis, TScenePoint& bucket) = 0;
    // Poses the machine model from a copy of the machine-data block.
    virtual void setOndrelParams(const TMachineData& record) = 0;
    // The wheel loader's bucket point, read by the next pose update.
    virtual void SetLoaderBucketPoint(const TWorldPoint& point) = 0;
    // Nodes of one of the twelve layer lines (layer 0..5, side 0 left / 1 right) and its width.
    virtual void SetLayerLine(int layer, int side, const std::vector<TProfileNode>& nodes, float width) = 0;
    // Nodes of the front-profile line and its visibility.
    virtual void SetFrontProfile(const std::array<TProfileNode, kFrontProfileNodes>& nodes) = 0;
    virtual void ShowFrontProfile(bool visible) = 0;
    virtual void SetTargetCube(const TWorldPoint& point) = 0;
    virtual void FadeOutHud() = 0;
    virtual void ShowPoints(bool visible) = 0;
    virtual void SetPointSize(float radiusM) = 0;
    virtual void SetFog() = 0;
    // A vertical ray onto surface `index`; false when it misses or the surface does not exist.
    virtual bool QuerySurfaceHeight(int index, const TWorldPoint& point, int mode, TSurfaceHit& hit,
                                    double directionGon, double headingSlot) = 0;
    virtual void AddPointMarker(int kind, const TWorldPoint& point, const std::string& name) = 0;
};
