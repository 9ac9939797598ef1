// The scene as guidance sees it, drawing nothing: every call is accepted and forgotten, and no
// surface is under any point. Fakes that answer a few of the calls derive from it and override
// only those.
#pragma once
#include "TerrainServices.h"

class QuietTerrain : public ITerrainServices {
public:
    void TerrainInit() override {}
    void SetMachineDisplayMode(bool, bool) override {}
    void SetBucketEdgeWidth(double) override {}
    void ShowBucketModel(bool) override {}
    void ScaleMachineModel() override {}
    void SetBucketTip(const TWorldPoint&) override {}
    void UpdateMachinePose(const TWorldPoint&, double, double) override {}
    void SetMachinePosition(const TWorldPoint&) override {}
    void SetMachineDirection(double, double, double) override {}
    void PlaceFrontProfile(const TWorldPoint&, double) override {}
    void PlaceLayerLines(const TWorldPoint&, double) override {}
    void SetGuideLines(double) override {}
    void GetModelPartPositions(TScenePoint&, TScenePoint&) override {}
    void setOndrelParams(const TMachineData&) override {}
    void SetLoaderBucketPoint(const TWorldPoint&) override {}
    void SetLayerLine(int, int, const std::vector<TProfileNode>&, float) override {}
    void SetFrontProfile(const std::array<TProfileNode, kFrontProfileNodes>&) override {}
    void ShowFrontProfile(bool) override {}
    void SetTargetCube(const TWorldPoint&) override {}
    void FadeOutHud() override {}
    void ShowPoints(bool) override {}
    void SetPointSize(float) override {}
    void SetFog() override {}
    bool QuerySurfaceHeight(int, const TWorldPoint&, int, TSurfaceHit&, double, double) override { return false; }
    void AddPointMarker(int, const TWorldPoint&, const std::string&) override {}
};
