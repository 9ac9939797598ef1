// The one 3D scene of the program and the registry of its design objects.
//
// TTerrain owns the scene tree (containers, markers, cameras, head-up texts, the machine's root)
// and indexes the design objects of the loaded files: the line object of file n sits at
// LineObjects[n + 100] (0..99 hold the active road design's side lines), its surface mesh at
// SurfaceObjects[n + 100]. Every slot index is checked: an index outside an array is refused
// with a message and nothing is stored. The two spare line objects have their own array, so
// that they can never collide with a surface.
//
// The views draw the scene through scene_gl; everything here is plain data and testable without
// a display. All operations run on the GUI thread.
#pragma once
#include "FastTGLDisk.h"
#include "FastTGLLines.h"
#include "MathsDXF.h"
#include "GuiPost.h"
#include "LandXML.h"
#include "MachineModel.h"
#include "ObjectWarning.h"
#include "ProfileEngine2.h"
#include "QuadGLFreeForm.h"
#include "terrainorigin.h"

#include "TerrainServices.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TMachineData;
class TGLDXFFile;

// The main window's own bucket model and blade box in its profile viewers, which the posing
// keeps in step with the scene's; any of them may be missing.
struct TMainModelCopies {
    scene::MeshNode* GLBucket = nullptr;
    scene::CubeNode* GLBlade = nullptr;
    scene::Node* GLDummyGravare = nullptr;
    scene::Node* GLDC_roll = nullptr;
    scene::Node* GLDC_turn = nullptr;
    scene::Node* MeasuringPoint = nullptr;
    scene::Node* CameraTarget = nullptr;                  // the main window's camera target
    std::array<scene::CameraNode*, 2> ProfileCameras{};
};

// What the scene needs of the main window and the settings; unset members fall back to the
// defaults noted.
struct TTerrainHost {
    std::function<int(const std::string& section, const std::string& key, int def)> IniReadInt;   // def
    std::function<void(bool)> SetFogChecked;                 // main window's Fog1; nothing
    std::function<bool()> FogChecked;                        // false
    std::function<bool()> BacksideChecked;                   // TerrainBackside1 ("View Backside"); false
    std::function<bool()> GuideLineActive;                   // LineGuidanceActive; false
    std::function<TWorldXYZ()> CenterPos;                    // (0, 0, 0)
    std::function<double()> MapDist;                         // kDefaultMapDistM
    std::function<int()> ProfileMaxNodes;                    // 0
    // Half-size of the profile engine's search box, m ([ProfileLines] DrawDist_cm / 100); 10.
    std::function<double()> ProfileEngineRadiusM;
    // Replaces the profile engine's cut request (scene point, two directions in gon).
    std::function<void(const TAffineVector&, double, double)> ProfileRequest;
    // Queues a job on the GUI thread without waiting (the worker threads' hand-over). Unset: the
    // profile engine drops its cuts and the proximity alarm reports nothing.
    TPostToGui PostToGui;
    // Refused operations (slot out of range); default: the warning log.
    std::function<void(const std::string&)> OnRefused;

    // --- The machine model ---
    // The folder the "Models/..." files are found in; platform::programFolder().
    std::function<std::string()> ProgramFolder;
    // A system-modal message box (title, text); default: the warning log.
    std::function<void(const std::string&, const std::string&)> ShowWarning;
    // The machine-data block to pose from, copied under the link's lock; all zero.
    std::function<TMachineData()> MachineData;
    // The current bucket's flat-bucket calibration, degrees added to the bucket's pitch; 0.
    std::function<double()> FlatBucketCalDeg;
    // Machine system 4: copies the simulated machine record into the block first.
    std::function<void()> CopySimulatedMachineData;
    std::function<bool()> TestMode;                    // the main window's test flag; false
    std::function<void()> CheckAutoReload;             // the automatic project reload check
    std::function<void()> CenterBucket;                // the map view centres on the bucket
    // The maximised view among map, fly and side (checked in that order) follows the machine.
    std::function<bool()> MaximisedViewFollowsMachine; // false
    std::function<bool()> FrontViewMaximised;          // false
    std::function<bool()> Vl1RoadActive;               // the active design file is a VL1 road; false
    TMainModelCopies* MainCopies = nullptr;

    // --- DXF drawings ---
    // The "Reading" window: shown with the file name (without its folder) when a drawing is read,
    // hidden after it; the reader's progress reports. Unset: none.
    std::function<void(const std::string& fileName, bool shown)> ShowDxfProgress;
    std::function<void(const std::string& msg, int position, int max)> DxfProgress;
};

class TTerrain : public ITerrainServices {
public:
    static constexpr int kLineSlots = 301;      // LineObjects 0..300
    static constexpr int kSurfaceSlots = 301;   // SurfaceObjects 0..300
    static constexpr int kFileSlotOffset = 100; // file n lives at slot n + 100
    static constexpr double kDefaultMapDistM = 1e9;
    static constexpr double kDefaultProfileRadiusM = 10;
    static constexpr float kMinMarkerRadiusM = 0.01f;
    static constexpr int kProfileLineCount = 6;

    explicit TTerrain(TTerrainHost host = {});
    ~TTerrain() override;
    TTerrain(const TTerrain&) = delete;
    TTerrain& operator=(const TTerrain&) = delete;

    // Builds the tree and the arrays (the form's creation), and starts the profile engine and
    // the proximity alarm.
    void FormCreate();
    // Stops and joins the profile engine and the proximity alarm (before the scene they write
    // to goes). Also run by the destructor.
    void FormDestroy();

    // The proximity alarm's report (GUI thread): highlights an object that the tool came near,
    // removes the highlight when it left, and shows or hides the alert sign.
    void ProximityAlarmCallback(bool Entered, scene::Node* Obj);

    // --- Line objects ---
    // Appends a node to the line in `Index`, creating the line (tag FileNo, StartStation, under
    // ContainerLine, nodes invisible) when the slot is empty. A point below Z 0 is raised by
    // 1 mm. False when the slot does not exist.
    bool AddLinePoint(int Index, const TWorldXYZ& P, int FileNo, double StartStation);
    void RemoveLineObject(int Index);
    void ShowLineObject(int Index, bool Visible);
    void SetLineObjectColor(int Index, scene::Color C);
    void SetLineColor(scene::LinesNode* Line, scene::Color C);
    void SetLineNodeColor(FTGLLines* Line, scene::Color C);
    void SetLineNodeStyle(scene::LinesNode* Line, scene::Color C, int Show, float Size);
    void SetLineColorByTag(int FileNo, bool Visible, scene::Color C);
    void SetLineWidth(int FileNo, double Width);
    void RemoveSpareLine(int Index);

    // --- Point markers ---
    void AddPointMarker(int Kind, const TWorldXYZ& P, int FileNo, const std::string& Name, double WarningDistance);
    void AddBreakMarker(const TWorldXYZ& P, int Kind);
    void SetDiskStyle(scene::DiskNode* Disk, double Radius, scene::Color C);
    void SetPointColorByTag(int FileNo, bool Visible, scene::Color C);

    // --- Surfaces and texts ---
    // Stores an importer's mesh in `Index` under ContainerTerrain (a mesh already there is
    // freed). Null when the slot does not exist; the mesh is then dropped.
    TQuadFreeform* SetSurfaceObject(int Index, std::unique_ptr<TQuadFreeform> Mesh);
    void RemoveSurface(int Index);
    void ShowSurface(int Index, bool Visible);
    void SetSurfaceColor(int Index, scene::Color C, bool Visible);
    void CheckBoxBackFaceCullingClick();
    void SetTextColor(scene::Color C);
    void SetTextColorByTag(int FileNo, bool Visible, scene::Color C);
    void ShowBackgroundDXF(bool Visible);
    // Empties every entry of XMLFiles.
    void ClearXMLData();

    // --- DXF drawings (TerrainFormDXFScene.cpp) ---
    // A scene drawing ("!E"): read once into DXFFiles, then built as layer objects under a
    // container in DXFTest (tag object: the drawing) from what lies in the keeping box around the
    // machine; a later call for the same name (letter case aside) builds it again around the
    // machine without reading. A background drawing ("!BG") is read once and its renderer shown
    // whole under ContainerBGDXF. A file that cannot be opened raises the open error and leaves
    // nothing; a read error raises too and the drawing is dropped, so that a later call reads it
    // again. Both offer the drawing's first point to the origin.
    void LoadDXFScene(const std::string& FileName, bool SwapXY);
    void LoadBackgroundDXF(const std::string& FileName, bool SwapXY);
    // Frees every drawing and its scene objects. While a drawing is being read, the clearing
    // waits for the end of that read.
    void ClearDXFDrawings();
    TGLDXFFile* FindDXFFile(const std::string& FileName) const;
    // +-MapDist across and +-(MapDist + 200) in height around the machine (CenterPos).
    TKeepBox DXFKeepingBox() const;

    // The design height under a world point from surface `Index`: a ray from 100 m above the
    // point straight down (a surface more than 100 m above the point is not found). Result.Z is
    // the world height; Normal the unit normal in world axis order. Mode -1 is a plain lookup;
    // otherwise the profile lines are shown and a cut is requested at the hit.
    bool QuerySurfaceHeight(int Index, const TWorldXYZ& P, double DirectionA, double DirectionB, TWorldXYZ& Result,
                            TWorldXYZ& Normal, double Unused, int Mode);

    // --- Statistics: start value plus the objects of that kind in root's subtree ---
    static int CountLineObjects(scene::Node& Root, int Start);
    static int CountFreeFormObjects(scene::Node& Root, int Start);
    static int CountDiskObjects(scene::Node& Root, int Start);
    static int CountLineNodes(scene::Node& Root, int Start);
    static int CountTriangles(scene::Node& Root, int Start);

    // --- The machine model (TerrainMachine.cpp) ---
    // Loads the mesh files of the machine type into the parts, then scales them. A missing or
    // unreadable file stops the loading there ("Model files missing"); the parts loaded so far
    // stay and the scaling still runs.
    void LoadMachineModel();
    void ScaleMachineModel() override;
    void ShowBucketModel(bool Show) override;
    void CheckBoxUseEnhancedExcavatorClick(int modelType);
    void SetMachineDisplayMode(bool DualGnss, bool SingleAntenna) override;
    void SetMachineColor(scene::Color C);
    void SetMachinePosition(const TWorldPoint& P) override;
    void SetMachineDirection(double vx, double vy, double vz) override;
    void SetBucketTip(const TWorldPoint& P) override;
    void SetBucketPosition(scene::Vec3 S, int Mode);
    void SetBucketEdgeWidth(double Width) override;
    // The per-cycle pose. `HeadingGon` turns the model (it faces its travel direction);
    // `LineDirectionGon` turns the front view's target while a road or guide line is active
    // and counts as 0 otherwise.
    void UpdateMachinePose(const TWorldPoint& P, double LineDirectionGon, double HeadingGon) override;
    void SetMachineRoll(double CameraAngle, double Angle, double Heading);
    void setOndrelParams(const TMachineData& R) override;
    void UpdateModelPartsPosition();
    scene::Vec3 GetBucketPosition() const;
    void RefreshBucketTarget();
    void GetModelPartPositions(TScenePoint& chassis, TScenePoint& bucket) override;
    // The wheel loader's bucket point: the bucket tip the next pose update shows.
    void SetLoaderBucketPoint(const TWorldPoint& P) override;

    // --- The rest of what the guidance loop asks of the scene ---
    void SetLayerLine(int layer, int side, const std::vector<TProfileNode>& nodes, float width) override;
    void SetFrontProfile(const std::array<TProfileNode, kFrontProfileNodes>& nodes) override;
    void ShowFrontProfile(bool visible) override;
    // The guide-line direction (degrees), kept for the views.
    void SetGuideLines(double angleDeg) override { GuideLineAngleDeg = angleDeg; }
    bool QuerySurfaceHeight(int index, const TWorldPoint& point, int mode, TSurfaceHit& hit, double directionGon,
                            double headingSlot) override;
    void AddPointMarker(int kind, const TWorldPoint& point, const std::string& name) override;
    void ShowPoints(bool visible) override;
    void SetPointSize(float radiusM) override;
    // The view support (head-up display, fog, front-profile and layer-line placing, target cube,
    // end of start-up) and the points log belong to other units; the main window installs them.
    struct TViewSupportCalls {
        std::function<void()> TerrainInit, FadeOutHud, SetFog;
        std::function<void(const TWorldXYZ&, double)> PlaceFrontProfile, PlaceLayerLines;
        std::function<void(const TWorldXYZ&)> SetTargetCube;
    } ViewSupport;
    void TerrainInit() override;
    void FadeOutHud() override;
    void SetFog() override;
    void PlaceFrontProfile(const TWorldPoint& point, double directionGon) override;
    void PlaceLayerLines(const TWorldPoint& point, double directionGon) override;
    void SetTargetCube(const TWorldPoint& point) override;

    // --- The points log (TerrainPointsLog.cpp) ---
    struct TPointsLogOptions {
        bool TerrainColoring = false;   // painter points become tiles
        // The first timed point's position, offered to the origin as "pointslog.csv"; unset: the
        // scene's own SetOriginFromFile.
        std::function<void(const std::string& file, const TWorldXYZ& P)> OfferOrigin;
        std::function<double()> Now;    // local day count (Dates.h); unset: the clock
    };
    struct TPointsLogResult {
        int32_t LastPointNumber = 0;      // the highest point number of the log
        int32_t LastExportedNumber = 0;   // the point number at the last export mark
        double LastExportTime = 0;        // the time of the last timed point before that mark
        int32_t Markers = 0, Tiles = 0;   // made by this load
        std::vector<std::string> Problems;
    };
    // Creates a missing PointsLog.csv in Folder with its header, converts an older points.log
    // once, then shows the log: timed points as red markers (tag -1, named by their code),
    // painter points as tiles of the logged cloud. Unreadable files give a problem, not an
    // exception.
    TPointsLogResult LoadPointsLog(const std::string& Folder, const TPointsLogOptions& Options);
    // One 0.5 m painter tile at P in the logged or the live cloud, only within MapDist.
    bool TerrainPainterAddSymbol(const TWorldXYZ& P, const std::string& Code, bool Logged);

    // Every 200 ms: blinks the alert copies while there are any.
    void AlTimerTimer();
    static constexpr int kAlTimerIntervalMs = 200;

    // The fly view's fog as the Fog1 menu item says (linear 20..300 m, eye-plane distance).
    void ApplyFlyFog();

    // --- The scene ---
    scene::Node& Scene() { return *GLScene1; }
    std::unique_ptr<scene::Node> GLScene1;
    scene::Node *DummyTptr = nullptr, *DummyStaticPts = nullptr;
    scene::TorusNode* LineNodeTorus = nullptr;
    scene::GridNode* XYZGrid1 = nullptr;
    scene::Node *ContainerPoint = nullptr, *ContainerPointSymbol = nullptr, *ContainerLine = nullptr,
                *ContainerTerrPainter = nullptr;
    scene::CylinderNode *CylinderGPSAntenn = nullptr, *CylinderGPSAntenn2 = nullptr;
    scene::LinesNode* LinesProfilRak = nullptr;
    scene::CylinderNode* CylinderSkopPunkt = nullptr;
    scene::LinesNode *BucketAxe1 = nullptr, *BucketAxe2 = nullptr, *BucketAxe3 = nullptr;
    scene::TorusNode *GLTorusOuterCircle2m = nullptr, *GLTorusCenterCircle = nullptr, *GLTorusInnerCircle1m = nullptr;
    scene::CylinderNode* CylinderSkopCentrumPunkt = nullptr;
    scene::Node* DummyOVB = nullptr;
    std::array<scene::LinesNode*, 6> LinesOVB{};
    scene::CubeNode* CubeTarget = nullptr;
    scene::LinesNode* LinesTestTerPVectors = nullptr;
    scene::Node* PointMeasurementTarget = nullptr;
    scene::Node* ContainerText = nullptr;
    scene::LinesNode* LinesKofRefLine = nullptr;
    scene::Node *DummyCubeNotLock3DCamera = nullptr, *DummyCubeNotLock3DCameraL = nullptr,
                *DummyCubeNotLock3DCameraR = nullptr, *DummyCubeNotLock3DCameraC = nullptr;
    scene::Node *ContainerBGDXF = nullptr, *DXFTest = nullptr, *ContainerTerrain = nullptr;
    scene::Node* Alert = nullptr;
    scene::HudSpriteNode* AlertSign = nullptr;
    scene::Node* AlertObjects = nullptr;
    scene::HudTextNode *HUDTextZoomMinus = nullptr, *HUDTextZoomPlus = nullptr, *HUDTextViewSelect = nullptr,
                       *GLHUDTextOffset = nullptr, *GLHUDTextStation = nullptr;
    // The bucket's tilt and pitch as received from the machine, shown with ShowBucketAngles.
    scene::HudTextNode *GLHUDBucketTilt = nullptr, *GLHUDBucketPitch = nullptr;
    scene::Node* DummyGravare = nullptr;
    scene::MeshNode* Gravare = nullptr;
    scene::Node* ExcavatorModel = nullptr;
    // The machine model's parts (see MachineModel.h for the tree).
    scene::LinesNode *ArrowLine1 = nullptr, *ChassisVector = nullptr, *TrackVector = nullptr;
    scene::ArrowNode *MainBoomVector = nullptr, *TiltBucketFixVector = nullptr;
    scene::Node* RotationAxel = nullptr;
    scene::Node* DummySkopa = nullptr;
    scene::MeshNode* Skopa = nullptr;
    scene::LinesNode* SkopSkaret = nullptr;
    scene::Node* VertAgg = nullptr;
    scene::LinesNode *LinesHL = nullptr, *LinesHT = nullptr, *LinesVL = nullptr, *LinesVT = nullptr,
                     *LinesMittL = nullptr, *LinesMittT = nullptr;
    scene::Node* DummyCylinderSkopPosition = nullptr;
    scene::CubeNode* DozerBlade = nullptr;
    scene::MeshNode* Bucketti = nullptr;
    scene::Node* DummySkopaAxel = nullptr;
    scene::ArrowNode *Direction = nullptr, *BucketVector = nullptr, *StickVector = nullptr;
    scene::MeshNode *MainBoom = nullptr, *AntennaMast = nullptr, *GlassParts = nullptr, *Chassis = nullptr,
                    *Tracks = nullptr, *Stick = nullptr;
    scene::Node *DummyCubeLock3DCamera = nullptr, *DummyCubeCameraTarget = nullptr;
    scene::CameraNode *GLCameraFlyg = nullptr, *GLCameraRak = nullptr, *GLCameraSida = nullptr;
    scene::LightNode* GLLightSourceSkySpot = nullptr;
    scene::LinesNode* wdbg = nullptr;
    scene::HudTextNode* HUDFPS = nullptr;
    scene::Node* DummyTerrProf = nullptr;
    scene::CameraNode* GLCameraKarta = nullptr;

    // --- The registry ---
    std::array<FTGLLines*, kLineSlots> LineObjects{};
    std::array<TQuadFreeform*, kSurfaceSlots> SurfaceObjects{};
    std::array<scene::Node*, 2> SpareLines{};
    std::array<FTGLLines2*, kProfileLineCount> ProfileLines{};
    // Slots 1..12: layer j = 0..5, side k = 1..2 at j * 2 + k; 14 and 15: the guide lines.
    std::array<FTGLLines*, 16> LayerLines{};
    int CullingSurfaceIndex = 0;
    int DxfTextCount = 0;

    // The LandXML files of the loaded project (TerrainFormXML.h): slot = file number less the
    // first LandXML file's number; the import uses slots 0..kXmlImportSlots - 1.
    static constexpr int kXmlFileSlots = 33;
    static constexpr int kXmlImportSlots = 32;
    std::array<XMLdata, kXmlFileSlots> XMLFiles{};

    TGLPPoints *PainterPoints = nullptr, *LoggedPainterPoints = nullptr;
    uint8_t SceneReady = 0;
    TWorldXYZ ExtentMin, ExtentMax, ExtentCentre;
    TTerrainOrigin Origin;
    std::unique_ptr<TProfileEngine> ProfileEngine;
    std::unique_ptr<TObjectProximityAlarm> ProximityAlarm;
    // Read by the fly view each frame.
    scene::FogSettings FlyFog;

    // The DXF drawings read, by file name; freed before the scene.
    std::vector<std::pair<std::string, std::unique_ptr<TGLDXFFile>>> DXFFiles;
    bool DXFReadActive = false, DXFClearPending = false;

    // The machine model's state.
    scene::Vec3 MachineLocalPosition{};
    scene::Vec3 BucketTipLocal{};
    scene::Vec3 LastBucketMarker{};
    bool FirstBucketMarker = true;
    // The blade of a blade machine, m (set when the model is scaled for type 3).
    double BladeHeight = 1.0, BladeWidth = 3.0;
    double GuideLineAngleDeg = 0;

private:
    void CreateMachineParts();
    scene::MeshNode* PartNode(TMachinePart part);
    bool LoadPart(scene::MeshNode& mesh, const char* relativePath);
    TMachineDimensions Dimensions() const;
    bool CheckSlot(int Index, int Size, const char* What);
    TAffineVector ToScene(const TWorldXYZ& P) const { return Origin.WorldToLocal(P); }
    bool InMapRange(const TWorldXYZ& P) const;
    void Refuse(const std::string& text);
    TGLDXFFile& ReadDXFDrawing(const std::string& FileName, bool SwapXY, bool AddTexts);
    void FinishDXFRead();

    TTerrainHost Host;
};
