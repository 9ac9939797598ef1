// A stand-in for the 3D scene that records what the main program asks of it and keeps the two
// behaviours the guidance loop relies on: TerrainInit clears StartingUp, and UpdateMachinePose
// drives MotionCountdown.
#pragma once
#include "MainState.h"
#include "TerrainServices.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

// Each call except GetModelPartPositions appends its name to `calls` in call order, and the
// setters also keep the last value they were given, so a test can check both the sequence and the
// data.
class RecordingTerrain : public ITerrainServices {
public:
    // One entry per UpdateMachinePose call, pushed whether or not the move passed the redraw
    // filter.
    struct Pose {
        TWorldPoint point;
        double alignmentGon, headingGon;
    };
    std::vector<std::string> calls;
    std::vector<Pose> poses;
    TWorldPoint bucketTip;
    std::vector<double> guideLineAngles;
    TScenePoint chassis, bucket;        // what GetModelPartPositions reports
    TWorldPoint loaderBucketPoint;
    struct Line {
        std::vector<TProfileNode> nodes;
        float width = 0;
    };
    // Filled by SetLayerLine at slot layer * 2 + side, so the 12 slots hold layers 0 to 5 with
    // sides 0 and 1; for example, layer 2 side 1 goes to slot 5.
    std::array<Line, 12> layerLines;
    std::array<TProfileNode, kFrontProfileNodes> frontProfile{};
    // A move must be longer than this many centimetres to count as motion; at 0, any move of any
    // length counts.
    double redrawFilterCm = 0;
    // What QuerySurfaceHeight answers: whether a surface is found and the height it reports.
    bool surfaceHit = false;
    double surfaceHeight = 0;

    void TerrainInit() override { note("TerrainInit"); MainState().StartingUp = 0; }
    void SetMachineDisplayMode(bool, bool) override { note("SetMachineDisplayMode"); }
    void SetBucketEdgeWidth(double) override { note("SetBucketEdgeWidth"); }
    void ShowBucketModel(bool) override { note("ShowBucketModel"); }
    void ScaleMachineModel() override { note("ScaleMachineModel"); }
    void SetBucketTip(const TWorldPoint& tip) override { note("SetBucketTip"); bucketTip = tip; }
    void UpdateMachinePose(const TWorldPoint& p, double alignmentGon, double headingGon) override {
        note("UpdateMachinePose");
        // Measured from last_, the last position that counted as motion, not from the previous
        // pose: (0,0,0) to (0.03,0.04,0) gives 0.05 × 100 = 5 cm.
        const double movedCm = std::hypot(p.X - last_.X, p.Y - last_.Y, p.Z - last_.Z) * 100;
        // The first pose always counts, whatever last_ holds. Because last_ moves only on counted
        // moves, small steps add up until their total passes the filter. Uncounted poses lower
        // MotionCountdown from 50 towards 0 and stop there.
        if (poses.empty() || movedCm > redrawFilterCm) {
            MainState().MotionCountdown = 50;
            last_ = p;
        } else if (MainState().MotionCountdown > 0) {
            --MainState().MotionCountdown;
        }
        poses.push_back({p, alignmentGon, headingGon});
    }
    void SetMachinePosition(const TWorldPoint&) override { note("SetMachinePosition"); }
    void SetMachineDirection(double, double, double) override { note("SetMachineDirection"); }
    void PlaceFrontProfile(const TWorldPoint&, double) override { note("PlaceFrontProfile"); }
    void PlaceLayerLines(const TWorldPoint&, double) override { note("PlaceLayerLines"); }
    void SetGuideLines(double angleDeg) override { note("SetGuideLines"); guideLineAngles.push_back(angleDeg); }
    // Not noted in `calls`; it hands back whatever the test put in chassis and bucket.
    void GetModelPartPositions(TScenePoint& c, TScenePoint& b) override { c = chassis; b = bucket; }
    void setOndrelParams(const TMachineData&) override { note("setOndrelParams"); }
    void SetLoaderBucketPoint(const TWorldPoint& p) override { note("SetLoaderBucketPoint"); loaderBucketPoint = p; }
    void SetLayerLine(int layer, int side, const std::vector<TProfileNode>& nodes, float width) override {
        note("SetLayerLine");
        layerLines[layer * 2 + side] = {nodes, width};
    }
    void SetFrontProfile(const std::array<TProfileNode, kFrontProfileNodes>& nodes) override {
        note("SetFrontProfile");
        frontProfile = nodes;
    }
    // Hiding is noted under its own name so that `calls` tells showing from hiding.
    void ShowFrontProfile(bool visible) override { note(visible ? "ShowFrontProfile" : "HideFrontProfile"); }
    void SetTargetCube(const TWorldPoint&) override { note("SetTargetCube"); }
    void FadeOutHud() override { note("FadeOutHud"); }
    void ShowPoints(bool) override { note("ShowPoints"); }
    void SetPointSize(float) override { note("SetPointSize"); }
    void SetFog() override { note("SetFog"); }
    // With surfaceHit false, `hit` is left untouched. Otherwise the hit is the queried point with
    // its Z replaced by surfaceHeight.
    bool QuerySurfaceHeight(int, const TWorldPoint& p, int, TSurfaceHit& hit, double, double) override {
        note("QuerySurfaceHeight");
        if (!surfaceHit) return false;
        hit.Point = p;
        hit.Point.Z = surfaceHeight;
        return true;
    }
    void AddPointMarker(int, const TWorldPoint&, const std::string&) override { note("AddPointMarker"); }

private:
    void note(const char* c) { calls.emplace_back(c); }
    TWorldPoint last_;
};
