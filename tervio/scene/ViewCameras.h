// What the four view windows do to their cameras, without a window: zoom steps and the
// FollowMachine flags, the head-up pans and fixed viewpoints, presets, the survey-system pan,
// click timing, the point pop-up's life, and the layouts in the settings file.
//
// Camera positions: the map camera is a child of the scene root, so its own position is its
// scene position. The side and front cameras sit under the camera target, so their positions and
// the fixed viewpoints are relative to it. The fly camera lives inside the machine; its presets
// and its stored layout are taken in scene coordinates (its offset from the machine or the
// bucket centre), whatever frames lie between.
#pragma once
#include "Clock.h"
#include "scene/Objects.h"

#include <array>
#include <optional>
#include <string>

enum class TViewKind { Karta, Flyg, Sida, Rak };

// Settings-file section of each view's layout.
const char* ViewLayoutSection(TViewKind kind);

// ---- Click timing, shared by the four views ----
inline constexpr platform::Millis kViewClickMaxMs = 1500;   // a shorter press is a click
struct TViewClickState {
    platform::Millis ViewMouseDownTick = 0;
};
TViewClickState& ViewClickState();
// Mouse-down: the tick, and MainState().ViewClickHandled := false.
void ViewMouseDownTiming(platform::Millis now);
// Mouse-up: MainState().ViewClickHandled := true for a press shorter than kViewClickMaxMs.
void ViewMouseUpTiming(platform::Millis now);

// ---- Zoom ----
inline constexpr float kZoomInFactor = 1.5f;
inline constexpr float kZoomOutFactor = 0.5f;
inline constexpr float kMapFollowAfterZoomIn = 6;
inline constexpr float kMapFollowAfterZoomOut = 4;
inline constexpr float kFlyFollowFocal = 4;
inline constexpr float kSideFollowFocal = 2;
// A focal length stays inside this range, so that no step can make the projection degenerate.
inline constexpr float kMinFocalLength = 0.01f;
inline constexpr float kMaxFocalLength = 1e6f;

// The map camera's zoom. Orthogonal: focal length x 1.5 / x 0.5. Perspective: height x 0.5 while
// above the lowest surface (`lowestSurfaceZ`, scene z; nothing when no surface is loaded), else
// 1 above it; zoom out x 1.5. Returns FollowMachine: focal length <= 6 after zooming in, <= 4
// after zooming out.
bool MapZoomIn(scene::CameraNode& cam, std::optional<float> lowestSurfaceZ);
bool MapZoomOut(scene::CameraNode& cam);
// One head-up pan step of the map camera: z x 100 / 500 / focal length (both camera styles).
float MapPanStep(const scene::CameraNode& cam);
// Head-up codes 3..6 of the map view: camera x +/- the step (3, 4), y +/- the step (5, 6).
// False for any other code.
bool MapHudPan(scene::CameraNode& cam, int code);
// The map camera over the machine, 100 above it.
void MapCentrera(scene::CameraNode& cam, const scene::Node& machine);
// The map camera over the bucket: the bucket tip's x, y for a wheel loader (model type 6),
// else the camera target's. Height unchanged.
void MapCenterBucket(scene::CameraNode& cam, int modelType, const scene::Node& bucketTip,
                     const scene::Node& cameraTarget);

// Fly view: focal length x factor; returns FollowMachine (focal length <= 4).
bool FlySetCameraDistanceFromTarget(scene::CameraNode& cam, float factor);
// Orthogonal style, then the orbit about the target: `pitchDeg` about the camera's right axis,
// `turnDeg` about its up axis.
void FlyMoveAroundTarget(scene::CameraNode& cam, float turnDeg, float pitchDeg);
// The fly preset: the machine's position + (-100, -100, +100), aimed at `target`, up (0, 0, 1),
// focal length 1.5.
void FlyCentrera(scene::CameraNode& cam, const scene::Node& machine, scene::Node* target);

// Side and front views: focal length x 1.5 / x 0.5. The side view's FollowMachine is focal
// length <= 2 (returned; the front view ignores it).
bool SideZoom(scene::CameraNode& cam, float factor);
void SideCentreraHoger(scene::CameraNode& cam);
void SideCentreraVanster(scene::CameraNode& cam);
void SideCentreraSomKarta(scene::CameraNode& cam);
// Fixed viewpoint of a head-up cell: position P, direction -P, up (0, 0, 1). Side codes 5..10,
// front codes 3..10; nothing for other codes.
std::optional<scene::Vec3> SideViewpoint(int code);
std::optional<scene::Vec3> FrontViewpoint(int code);
void ApplyViewpoint(scene::CameraNode& cam, scene::Vec3 p);
// Right-button drag in the side view by dy = previous y - new y pixels. Orthogonal: focal length
// += dy x 0.3 (kept in range) and x := 0.8; perspective: x x 1.2 (dy <= 0) or x 0.8, focal 100.
void SideRightDrag(scene::CameraNode& cam, int dy);
// The front preset.
void FrontCentrera(scene::CameraNode& cam);
// Whether the front view's head-up code hides the machine's chassis parts: codes 6, 9 and 10
// always; otherwise they are shown exactly when ShowChassis is 1.
bool FrontHidesChassis(int code, int showChassis);

// ---- Survey-system pan of the map view ----
struct TPoint32 {
    int x = 0, y = 0;
    bool operator==(const TPoint32&) const = default;
};
// Pixels the pointer must move from the press point before a press becomes a drag-pan.
inline constexpr int kMapDragStartPx = 4;
struct TMapPanState {
    bool PanCaptured = false;   // the pointer is held in the viewer (a mouse drag-pan is running)
    bool PanDragging = false;   // the button is down in the survey system
    TPoint32 ReferencePoint;
    TPoint32 DownPoint;
    TPoint32 TouchAnchor, TouchStep;
    TPoint32 LastPointer;
};
// A pointer move over the map view at (x, y). Only the survey system (ExaSyst 7) pans here:
//  - touch screen: the reference point follows the touch anchor, and a press pans the camera by
//    the distance from it (a move that reverses an axis' previous step pans nothing on it);
//  - mouse: once the pressed pointer has moved kMapDragStartPx from the press point the pointer is
//    captured on the viewer's centre, and each further move pans by its distance from the centre.
// Returns the viewer point the pointer is to be put back on, only while it is captured. A free
// pointer is never moved, in any machine system.
std::optional<TPoint32> MapMouseMove(TMapPanState& s, scene::CameraNode& cam, int x, int y, bool survey,
                                     bool touchScreen, int viewWidth, int viewHeight);

// ---- Point pop-up ----
inline constexpr int kPopUpLifeMs = 30000;
inline constexpr int kPopUpExtraMs = 10000;
// The auto-close interval when the pop-up is shown: 30 s, or 10 s more when it is on screen.
int PopUpIntervalOnShow(bool alreadyVisible, int currentIntervalMs);

// ---- Layouts in the settings file ----
struct TViewBounds {
    int top = 0, left = 0, height = 640, width = 480;
    int windowState = 2;   // 0 normal, 1 minimised, 2 maximised
};
// Writes the bounds and the camera into the view's section. `bucketCentre` (scene) is the fly
// view's reference; the others ignore it. False when the file cannot be written.
bool SaveViewLayout(TViewKind kind, const std::string& iniFileName, const TViewBounds& bounds,
                    const scene::CameraNode& cam, scene::Vec3 bucketCentre);
// Reads the section back (defaults for what is missing or unreadable) into the camera and returns
// the bounds. WindowState is not read: the windows are always maximised. The fly camera ends in the
// orthogonal style (its orbit back and forth by 0.01 degrees).
TViewBounds LoadViewLayout(TViewKind kind, const std::string& iniFileName, scene::CameraNode& cam,
                           scene::Vec3 bucketCentre);
