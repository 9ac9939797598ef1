// Shared by the transformation tests: PROJ as the independent reference, and a fixture that puts
// the program-wide settings and transformation state back after each test.
#pragma once
#include "SettingsRecord.h"
#include "Transformation.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <numbers>
#include <string>

namespace transform_test {

constexpr double kDeg = std::numbers::pi / 180.0;

// One PROJ operation (a pipeline or a single step), networking off.
class ProjOperation {
public:
    explicit ProjOperation(const std::string& definition) {
        ctx_ = proj_context_create();
        proj_log_level(ctx_, PJ_LOG_NONE);
        proj_context_set_enable_network(ctx_, 0);
        op_ = proj_create(ctx_, definition.c_str());
    }
    ~ProjOperation() {
        if (op_) proj_destroy(op_);
        proj_context_destroy(ctx_);
    }
    ProjOperation(const ProjOperation&) = delete;
    ProjOperation& operator=(const ProjOperation&) = delete;

    bool ok() const { return op_ != nullptr; }
    PJ_COORD forward(double a, double b, double c = 0.0) const {
        return proj_trans(op_, PJ_FWD, proj_coord(a, b, c, 0));
    }
    // Geographic degrees in (PROJ operations take radians), whatever comes out.
    PJ_COORD fromDegrees(double latDeg, double lonDeg, double h = 0.0) const {
        return forward(lonDeg * kDeg, latDeg * kDeg, h);
    }

private:
    PJ_CONTEXT* ctx_ = nullptr;
    PJ* op_ = nullptr;
};

// Saves and restores what WGS84ToLocal and LoadTransformation read and write.
class TransformStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = MainSettings();
        auto& t = Transformation();
        savedName_ = t.CoordSystemName;
        MainSettings().UseGeoid = 0;
        MainSettings().CoordSystNW = false;
    }
    void TearDown() override {
        MainSettings() = saved_;
        FreeTransformation();
        auto& t = Transformation();
        t.TranslationParams = {};
        t.PlanX = t.PlanY = t.PlanZ = 0;
        t.CoordSystemName = savedName_;
        t.Helmert2DParams = {};
        t.medelmeridian = t.ymedelmeridian = 0;
        t.ProjectionConstants = {};
        t.OrvantaParams = {};
        t.LoadProblem.clear();
        t.StatusText.clear();
        t.ShowMessage = nullptr;
    }

private:
    TMainSettings saved_;
    std::string savedName_;
};

}  // namespace transform_test
