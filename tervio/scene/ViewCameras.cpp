/*
 * Applies the four views' camera commands to a scene::CameraNode without any window: zoom and pan
 * steps, fixed presets and viewpoints, the fly view's orbit, the survey-system drag-pan, click
 * timing, the pop-up interval, and saving and loading each view's layout in a settings file.
 * Focal-length scaling goes through scaleFocal or std::clamp, so the result stays between
 * kMinFocalLength and kMaxFocalLength. Most zoom functions return the FollowMachine flag by
 * comparing the new focal length with a per-view threshold. Click timing shares one static
 * TViewClickState with MainState().ViewClickHandled, so mouse-down must run before mouse-up.
 * Layouts pass through LayoutFile, and any key that is missing or unreadable falls back to that
 * view's entry in defaultsFor.
 */
#include "ViewCameras.h"

#include "IniFile.h"
#include "MachineKinds.h"
#include "MainState.h"
#include "Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

using scene::CameraNode;
using scene::CameraStyle;
using scene::Vec3;

// Every enumerator returns a section name, so the empty string at the end is reached only by a
// value outside the four kinds.
const char* ViewLayoutSection(TViewKind kind) {
    switch (kind) {
        case TViewKind::Karta: return "VyKartaForm";
        case TViewKind::Flyg: return "VyFlygForm";
        case TViewKind::Sida: return "VySidaForm";
        case TViewKind::Rak: return "VyRakForm";
    }
    return "";
}

// ---- Click timing ----

TViewClickState& ViewClickState() {
    // A function-local static: all four views share one click state, which is created on the first
    // call.
    static TViewClickState s;
    return s;
}

void ViewMouseDownTiming(platform::Millis now) {
    ViewClickState().ViewMouseDownTick = now;
    MainState().ViewClickHandled = false;
}

void ViewMouseUpTiming(platform::Millis now) {
    // The comparison is strict. With the tick at 1000, an up at 2499 counts as a click and an up
    // at 2500 does not. This never sets the flag back to false; only ViewMouseDownTiming does
    // that.
    if (now < ViewClickState().ViewMouseDownTick + kViewClickMaxMs) MainState().ViewClickHandled = true;
}

// ---- Zoom ----

namespace {

void scaleFocal(CameraNode& cam, float factor) {
    // The clamp runs after the multiply. Repeated zoom-out steps of x0.5 from 0.02 stop at 0.01
    // instead of shrinking towards zero, and a zero or negative focal length also ends at
    // kMinFocalLength.
    cam.focalLength = std::clamp(cam.focalLength * factor, kMinFocalLength, kMaxFocalLength);
}

void setXY(CameraNode& cam, float x, float y) {
    const Vec3 p = cam.position();
    cam.setPosition({x, y, p.z});
}

void place(CameraNode& cam, Vec3 position, Vec3 direction, Vec3 up) {
    cam.setPosition(position);
    cam.setDirection(direction);
    cam.setUp(up);
}

}  // namespace

// Orthogonal cameras zoom through focal length. Perspective cameras change only their height, so
// the returned flag then reflects the unchanged focal length. Example with the lowest surface at
// 2: z 10 becomes 5, and z 1.5 becomes 3.
bool MapZoomIn(CameraNode& cam, std::optional<float> lowestSurfaceZ) {
    if (cam.style == CameraStyle::Orthogonal) {
        scaleFocal(cam, kZoomInFactor);
    } else {
        Vec3 p = cam.position();
        // Halving the height would take the camera below the design: it stops 1 m above it.
        if (!lowestSurfaceZ || p.z > *lowestSurfaceZ) p.z *= 0.5f;
        else p.z = *lowestSurfaceZ + 1;
        cam.setPosition(p);
    }
    // The threshold is 6: focal 4 zoomed in to 6 gives true, and focal 5 zoomed in to 7.5 gives
    // false.
    return cam.focalLength <= kMapFollowAfterZoomIn;
}

bool MapZoomOut(CameraNode& cam) {
    if (cam.style == CameraStyle::Orthogonal) {
        scaleFocal(cam, kZoomOutFactor);
    } else {
        Vec3 p = cam.position();
        p.z *= 1.5f;
        cam.setPosition(p);
    }
    // The threshold is 4 after zooming out: focal 8 becomes 4 and gives true, while focal 10
    // becomes 5 and gives false.
    return cam.focalLength <= kMapFollowAfterZoomOut;
}

// The step grows with height and shrinks with focal length. For example, z 50 with focal 2 gives
// 50 x 100 / 500 / 2 = 5. A negative z gives a negative step and so reverses every pan direction.
float MapPanStep(const CameraNode& cam) { return cam.position().z * 100 / 500 / cam.focalLength; }

bool MapHudPan(CameraNode& cam, int code) {
    // The step and the position are both read before the move, so one call moves the camera
    // exactly one step along one axis.
    const float step = MapPanStep(cam);
    const Vec3 p = cam.position();
    switch (code) {
        case 3: setXY(cam, p.x + step, p.y); return true;
        case 4: setXY(cam, p.x - step, p.y); return true;
        case 5: setXY(cam, p.x, p.y + step); return true;
        case 6: setXY(cam, p.x, p.y - step); return true;
        default: return false;
    }
}

// Absolute positions are used on both sides, so this works whatever the camera's parent is.
// Direction and focal length are kept.
void MapCentrera(CameraNode& cam, const scene::Node& machine) {
    const Vec3 m = machine.absolutePosition();
    cam.setAbsolutePosition({m.x, m.y, m.z + 100});
}

void MapCenterBucket(CameraNode& cam, int modelType, const scene::Node& bucketTip, const scene::Node& cameraTarget) {
    // The two sources are in different frames: the bucket tip's own position() against the
    // target's absolutePosition(). Only the chosen x and y are written into the camera's position.
    const Vec3 p = modelType == MachineType::WheelLoader ? bucketTip.position() : cameraTarget.absolutePosition();
    setXY(cam, p.x, p.y);
}

bool FlySetCameraDistanceFromTarget(CameraNode& cam, float factor) {
    scaleFocal(cam, factor);
    // The fly view's threshold is 4.
    return cam.focalLength <= kFlyFollowFocal;
}

void FlyMoveAroundTarget(CameraNode& cam, float turnDeg, float pitchDeg) {
    // Every orbit therefore also forces the orthogonal style, and LoadViewLayout relies on this to
    // fix the fly camera's style.
    cam.style = CameraStyle::Orthogonal;
    // Only the pitch goes through moveAroundTarget, with a zero turn. The turn is applied by hand
    // below.
    cam.moveAroundTarget(pitchDeg, 0);
    // The turn goes about the scene's vertical through the centre, so that orbiting never tilts
    // the picture (the camera's own up leans with its direction).
    const Vec3 centre = cam.lookAtPoint();
    // Degrees are converted to radians, so 90 becomes pi/2. Rotating the centre-to-camera offset
    // about scene z keeps the distance to the centre unchanged.
    const Vec3 offset = scene::Mat4::rotation({0, 0, 1}, turnDeg * std::numbers::pi_v<float> / 180)
                            .transformVector(cam.absolutePosition() - centre);
    cam.setAbsolutePosition(centre + offset);
    // Direction and up are set in the parent's frame. The inverse of the parent's absolute matrix
    // carries the scene-space vectors into that frame; without a parent, a default-constructed
    // Mat4 is used.
    const scene::Mat4 toLocal = cam.parent() ? cam.parent()->absoluteMatrix().inverted() : scene::Mat4{};
    // The direction is -offset, so after the turn the camera still looks at the same centre.
    cam.setDirection(toLocal.transformVector(-offset));
    cam.setUp(toLocal.transformVector({0, 0, 1}));
}

void FlyCentrera(CameraNode& cam, const scene::Node& machine, scene::Node* target) {
    cam.setAbsolutePosition(machine.absolutePosition() + Vec3{-100, -100, 100});
    // The target may be null. In that case the direction is left as it was, while up and focal
    // length are still reset.
    cam.targetObject = target;
    if (target) {
        // Looking at the target keeps the vertical up from collapsing onto the direction.
        const scene::Mat4 toLocal = cam.parent() ? cam.parent()->absoluteMatrix().inverted() : scene::Mat4{};
        cam.setDirection(toLocal.transformVector(target->absolutePosition() - cam.absolutePosition()));
    }
    cam.setUp({0, 0, 1});
    cam.focalLength = 1.5f;
}

bool SideZoom(CameraNode& cam, float factor) {
    scaleFocal(cam, factor);
    // The side view's threshold is 2.
    return cam.focalLength <= kSideFollowFocal;
}

// The right preset sits 2 units out along +x and looks back along -x with a slight downward tilt.
// The left preset mirrors it. The map-like preset looks straight down from z 20, so its up is +y,
// because (0, 0, 1) would be parallel to the direction.
void SideCentreraHoger(CameraNode& cam) { place(cam, {2, 0.05f, 0.1f}, {-2, 0.05f, -0.1f}, {0, 0, 1}); }
void SideCentreraVanster(CameraNode& cam) { place(cam, {-2, 0.05f, 0.1f}, {2, 0.05f, -0.1f}, {0, 0, 1}); }
void SideCentreraSomKarta(CameraNode& cam) { place(cam, {0, 0, 20}, {0, 0, -10}, {0, 1, 0}); }

std::optional<Vec3> SideViewpoint(int code) {
    switch (code) {
        // These offsets are relative to the camera target: 2 units out on an axis at height 0.25,
        // and 1.7 on each axis for the diagonals. Codes 3 and 4 have no side viewpoint.
        case 5: return Vec3{0, 2, 0.25f};
        case 6: return Vec3{0, -2, 0.25f};
        case 7: return Vec3{-1.7f, 1.7f, 0.25f};
        case 8: return Vec3{1.7f, 1.7f, 0.25f};
        case 9: return Vec3{-1.7f, -1.7f, 0.25f};
        case 10: return Vec3{1.7f, -1.7f, 0.25f};
        default: return std::nullopt;
    }
}

std::optional<Vec3> FrontViewpoint(int code) {
    switch (code) {
        // The front viewpoints are 5 units out on an axis at height 0.5, and 2.23 on each axis for
        // the diagonals.
        case 3: return Vec3{5, 0, 0.5f};
        case 4: return Vec3{-5, 0, 0.5f};
        case 5: return Vec3{0, 5, 0.5f};
        case 6: return Vec3{0, -5, 0.5f};
        case 7: return Vec3{-2.23f, 2.23f, 0.5f};
        case 8: return Vec3{2.23f, 2.23f, 0.5f};
        case 9: return Vec3{-2.23f, -2.23f, 0.5f};
        case 10: return Vec3{2.23f, -2.23f, 0.5f};
        default: return std::nullopt;
    }
}

// A direction of -p aims the camera at its parent frame's origin, which is the camera target for
// the side and front cameras.
void ApplyViewpoint(CameraNode& cam, Vec3 p) { place(cam, p, -p, {0, 0, 1}); }

// Orthogonal: dy 10 adds 3 to the focal length, and x is reset to 0.8 on every drag. Perspective:
// x 2 becomes 2.4 when dy <= 0 and 1.6 when dy > 0, and the focal length is fixed at 100, which is
// in range.
void SideRightDrag(CameraNode& cam, int dy) {
    Vec3 p = cam.position();
    if (cam.style == CameraStyle::Orthogonal) {
        cam.focalLength = std::clamp(cam.focalLength + static_cast<float>(dy) * 0.3f, kMinFocalLength, kMaxFocalLength);
        p.x = 0.8f;
    } else {
        p.x *= dy <= 0 ? 1.2f : 0.8f;
        cam.focalLength = 100;
    }
    cam.setPosition(p);
}

// Unlike the other presets, this one leaves up unchanged.
void FrontCentrera(CameraNode& cam) {
    cam.setPosition({0, -2, 0.15f});
    cam.setDirection({0, 2, -0.15f});
}

bool FrontHidesChassis(int code, int showChassis) {
    if (code == 6 || code == 9 || code == 10) return true;
    // Any ShowChassis value other than 1, such as 0 or 2, hides the chassis.
    return showChassis != 1;
}

// ---- Survey-system pan ----

std::optional<TPoint32> MapMouseMove(TMapPanState& s, CameraNode& cam, int x, int y, bool survey, bool touchScreen,
                                     int viewWidth, int viewHeight) {
    // The pointer is recorded on every move, whether or not the survey system is active.
    s.LastPointer = {x, y};
    std::optional<TPoint32> back;
    if (survey) {
        // The pan starts from PanDragging. In touch mode any pressed move pans; in mouse mode the
        // branch below can cancel it.
        bool pan = s.PanDragging;
        if (touchScreen) {
            // Per axis: a move against the previous step restarts from here, so a reversal pans nothing.
            auto axis = [](int pos, int& anchor, int& step) {
                // A negative product means the move reversed the previous step. Example: anchor
                // 100, step +5, pos 98 gives -2 x 5 < 0, so the anchor becomes 98 and the step 0,
                // which leaves a zero pan on that axis.
                if (static_cast<long long>(pos - anchor) * step < 0) {
                    anchor = pos;
                    step = 0;
                }
                // The step holds the latest non-zero movement on this axis.
                if (pos != anchor) step = pos - anchor;
            };
            axis(y, s.TouchAnchor.y, s.TouchStep.y);
            axis(x, s.TouchAnchor.x, s.TouchStep.x);
            // The anchor is the previous pointer (set at the end of the last call), so the pan
            // equals the movement since that move. Example: anchor (100, 100) and a move to (110,
            // 100) pan by -10 x k in x.
            s.ReferencePoint = s.TouchAnchor;
        } else {
            // The reference is the view's centre, using integer division: a width of 801 gives
            // 400.
            s.ReferencePoint = {viewWidth / 2, viewHeight / 2};
            if (s.PanDragging && !s.PanCaptured) {
                // The drag starts once the pointer has left the press point: from then on the
                // pointer is held on the centre and every move pans by its distance from there.
                pan = false;
                // This is a Manhattan distance: a move of (3, 1) from the press point totals 4 and
                // starts the capture. The capturing move itself pans nothing; it only returns the
                // centre so the caller can put the pointer back there.
                if (std::abs(x - s.DownPoint.x) + std::abs(y - s.DownPoint.y) >= kMapDragStartPx) {
                    s.PanCaptured = true;
                    back = s.ReferencePoint;
                }
            } else if (s.PanDragging && !(s.ReferencePoint == TPoint32{x, y})) {
                back = s.ReferencePoint;
            }
        }
        if (pan) {
            const Vec3 p = cam.position();
            // Pixels are converted to scene units. In perspective, z 90 gives 0.05 per pixel, so
            // 20 px moves the camera 1 unit. In orthogonal, the scale also divides by the focal
            // length.
            const float k = cam.style == CameraStyle::Orthogonal ? p.z / 500 / cam.focalLength : p.z / 1800;
            // When the pointer moves right of the reference, the camera's x decreases. The y sign
            // is the opposite because screen y grows downward.
            setXY(cam, p.x + static_cast<float>(s.ReferencePoint.x - x) * k,
                  p.y - static_cast<float>(s.ReferencePoint.y - y) * k);
        }
    }
    // The anchor is updated even outside the survey system, so the next touch move is measured
    // from this point.
    if (touchScreen) s.TouchAnchor = {x, y};
    return back;
}

// ---- Point pop-up ----

int PopUpIntervalOnShow(bool alreadyVisible, int currentIntervalMs) {
    // The time is added to the current interval, not to the time left: 30000 becomes 40000.
    return alreadyVisible ? currentIntervalMs + kPopUpExtraMs : kPopUpLifeMs;
}

// ---- Layouts ----

namespace {

// cameraStyle uses the file's encoding: 1 is orthogonal and 0 is perspective.
struct TLayoutDefaults {
    Vec3 position;
    Vec3 direction;
    Vec3 up;
    int cameraStyle;
    float depthOfView;
    float focalLength;
};

TLayoutDefaults defaultsFor(TViewKind kind) {
    switch (kind) {
        // Karta and Rak leave direction and up at zero; loading reads only their position, so
        // those zeros are never used.
        case TViewKind::Karta: return {{0, 0, 30}, {}, {}, 1, 1000, 6};
        case TViewKind::Flyg: return {{-20, -20, 3}, {0.71f, 0.71f, 0}, {0, 0, 1}, 0, 500, 50};
        case TViewKind::Sida: return {{2, 0.05f, 0.1f}, {-2, 0.05f, -0.1f}, {0, 0, 1}, 1, 9999, 5.25f};
        case TViewKind::Rak: return {{0, 1, 0}, {}, {}, 1, 500, 12.5f};
    }
    return {};
}

std::string floatText(float v) {
    char buf[32];
    // The output is locale-independent. 32 bytes is more than any float's shortest form needs.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Binds a path and a section, so each call names only the key. Each call goes back to IniFile.
// section_ is only a pointer; ViewLayoutSection returns string literals.
class LayoutFile {
public:
    LayoutFile(const std::string& path, const char* section) : path_(path), section_(section) {}
    bool writeInt(const char* key, int v) {
        return platform::IniFile::writeString(path_, section_, key, std::to_string(v));
    }
    bool writeFloat(const char* key, float v) { return platform::IniFile::writeString(path_, section_, key, floatText(v)); }
    int readInt(const char* key, int def) const {
        const auto text = platform::IniFile::find(path_, section_, key);
        if (!text) return def;
        // A value that does not parse falls back to def, just like a missing key.
        return platform::ParseWhole(*text, platform::kFieldWhole).value_or(def);
    }
    float readFloat(const char* key, float def) const {
        const auto text = platform::IniFile::find(path_, section_, key);
        if (!text) return def;
        float v = 0;
        // A decimal that does not parse returns def, and v is discarded.
        return platform::ParseDecimal(*text, v, platform::kExactDecimal) ? v : def;
    }

private:
    std::string path_;
    const char* section_;
};

}  // namespace

bool SaveViewLayout(TViewKind kind, const std::string& iniFileName, const TViewBounds& bounds, const CameraNode& cam,
                    Vec3 bucketCentre) {
    LayoutFile f(iniFileName, ViewLayoutSection(kind));
    // The && chain stops at the first failed write. Later keys then keep whatever the file already
    // held, and the function returns false.
    bool ok = f.writeInt("top", bounds.top) && f.writeInt("left", bounds.left) && f.writeInt("height", bounds.height) &&
              f.writeInt("width", bounds.width) && f.writeInt("WindowState", bounds.windowState);
    ok = ok && f.writeInt("CameraStyle", cam.style == CameraStyle::Orthogonal ? 1 : 0);
    Vec3 p = cam.position();
    const Vec3 d = cam.direction(), u = cam.up();
    switch (kind) {
        case TViewKind::Karta:
        case TViewKind::Rak:
            // Map and front store y under the X key and x under the Y key. LoadViewLayout swaps
            // them back, so both sides must change together.
            ok = ok && f.writeFloat("Position.X", p.y) && f.writeFloat("Position.Y", p.x) && f.writeFloat("Position.Z", p.z);
            break;
        case TViewKind::Flyg:
            // The fly view stores its position as a scene-space offset from the bucket centre. Its
            // direction is the camera's own direction with x and y swapped, and up is not stored
            // at all.
            p = cam.absolutePosition() - bucketCentre;
            ok = ok && f.writeFloat("Position.X", p.y) && f.writeFloat("Position.Y", p.x) &&
                 f.writeFloat("Position.Z", p.z) && f.writeFloat("Direction.X", d.y) && f.writeFloat("Direction.Y", d.x) &&
                 f.writeFloat("Direction.Z", d.z);
            break;
        case TViewKind::Sida:
            // The side view stores position, direction and up without swapping.
            ok = ok && f.writeFloat("Position.X", p.x) && f.writeFloat("Position.Y", p.y) &&
                 f.writeFloat("Position.Z", p.z) && f.writeFloat("Direction.X", d.x) && f.writeFloat("Direction.Y", d.y) &&
                 f.writeFloat("Direction.Z", d.z) && f.writeFloat("Up.X", u.x) && f.writeFloat("Up.Y", u.y) &&
                 f.writeFloat("Up.Z", u.z);
            break;
    }
    return ok && f.writeFloat("DepthOfView", cam.depthOfView) && f.writeFloat("FocalLength", cam.focalLength);
}

TViewBounds LoadViewLayout(TViewKind kind, const std::string& iniFileName, CameraNode& cam, Vec3 bucketCentre) {
    const LayoutFile f(iniFileName, ViewLayoutSection(kind));
    const TLayoutDefaults def = defaultsFor(kind);
    TViewBounds b;
    b.top = f.readInt("top", 0);
    b.left = f.readInt("left", 0);
    b.height = f.readInt("height", 640);
    b.width = f.readInt("width", 480);
    // The window state is always 2 (maximised), whatever the file holds.
    b.windowState = 2;
    // A stored value other than 1 gives perspective.
    cam.style = f.readInt("CameraStyle", def.cameraStyle) == 1 ? CameraStyle::Orthogonal : CameraStyle::Perspective;
    switch (kind) {
        case TViewKind::Karta:
        case TViewKind::Rak: {
            // The X key holds y, mirroring SaveViewLayout.
            const float y = f.readFloat("Position.X", def.position.y);
            const float x = f.readFloat("Position.Y", def.position.x);
            cam.setPosition({x, y, f.readFloat("Position.Z", def.position.z)});
            break;
        }
        case TViewKind::Flyg: {
            const float dy = f.readFloat("Position.X", def.position.y);
            const float dx = f.readFloat("Position.Y", def.position.x);
            // The position is restored in scene space relative to the current bucket centre. The
            // direction goes back in the camera's own frame.
            cam.setAbsolutePosition(bucketCentre + Vec3{dx, dy, f.readFloat("Position.Z", def.position.z)});
            const float ddy = f.readFloat("Direction.X", def.direction.y);
            const float ddx = f.readFloat("Direction.Y", def.direction.x);
            cam.setDirection({ddx, ddy, f.readFloat("Direction.Z", def.direction.z)});
            cam.setUp({0, 0, 1});
            break;
        }
        case TViewKind::Sida:
            cam.setPosition({f.readFloat("Position.X", def.position.x), f.readFloat("Position.Y", def.position.y),
                             f.readFloat("Position.Z", def.position.z)});
            cam.setDirection({f.readFloat("Direction.X", def.direction.x), f.readFloat("Direction.Y", def.direction.y),
                              f.readFloat("Direction.Z", def.direction.z)});
            cam.setUp({f.readFloat("Up.X", def.up.x), f.readFloat("Up.Y", def.up.y), f.readFloat("Up.Z", def.up.z)});
            break;
    }
    cam.depthOfView = f.readFloat("DepthOfView", def.depthOfView);
    // The value is clamped, so a stored 0 or negative number comes back as kMinFocalLength.
    // depthOfView is not clamped.
    cam.focalLength = std::clamp(f.readFloat("FocalLength", def.focalLength), kMinFocalLength, kMaxFocalLength);
    if (kind == TViewKind::Flyg) {
        // Orbiting by +0.01 and then -0.01 degrees leaves the camera nearly in place. It also
        // forces the orthogonal style, overriding CameraStyle, and re-aims the direction at the
        // look-at point with up along scene z.
        FlyMoveAroundTarget(cam, 0.01f, 0.01f);
        FlyMoveAroundTarget(cam, -0.01f, -0.01f);
    }
    return b;
}
