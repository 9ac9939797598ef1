// The scene form's DXF drawings: scene drawings ("!E") built around the machine under DXFTest,
// background drawings ("!BG") shown whole under ContainerBGDXF. Each file is read once into
// DXFFiles; later requests for a scene drawing only build it again around the machine.
#include "GLDXFVectorFile.h"
#include "TerrainForm.h"

#include "FastFileStream.h"
#include "Paths.h"


namespace {

std::string WithoutFolder(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

TGLDXFFile* TTerrain::FindDXFFile(const std::string& FileName) const {
    for (const auto& [name, drawing] : DXFFiles)
        if (platform::iequals(name, FileName)) return drawing.get();
    return nullptr;
}

TKeepBox TTerrain::DXFKeepingBox() const {
    const TWorldXYZ centre = Host.CenterPos ? Host.CenterPos() : TWorldXYZ{};
    const TAffineVector l = Origin.WorldToLocal(centre);
    return KeepingBox({l.x, l.y, l.z}, Host.MapDist ? Host.MapDist() : kDefaultMapDistM);
}

TGLDXFFile& TTerrain::ReadDXFDrawing(const std::string& FileName, bool SwapXY, bool AddTexts) {
    // An open error leaves before anything is made or shown.
    platform::TFastFileStream stream(FileName, platform::TFastFileStream::fmOpenRead);
    DXFFiles.emplace_back(FileName, std::make_unique<TGLDXFFile>());
    TGLDXFFile& drawing = *DXFFiles.back().second;
    drawing.OnProgress = Host.DxfProgress;
    if (Host.ShowDxfProgress) Host.ShowDxfProgress(WithoutFolder(FileName), true);
    DXFReadActive = true;
    try {
        drawing.LoadFromStream(stream, Origin, true, SwapXY, AddTexts);
    } catch (...) {
        DXFReadActive = false;
        if (Host.ShowDxfProgress) Host.ShowDxfProgress({}, false);
        // A later load tries the file again.
        for (auto it = DXFFiles.begin(); it != DXFFiles.end(); ++it)
            if (it->second.get() == &drawing) {
                DXFFiles.erase(it);
                break;
            }
        FinishDXFRead();
        throw;
    }
    DXFReadActive = false;
    if (Host.ShowDxfProgress) Host.ShowDxfProgress({}, false);
    return drawing;
}

// Drawings cleared while one was being read go now.
void TTerrain::FinishDXFRead() {
    if (!DXFClearPending) return;
    DXFClearPending = false;
    ClearDXFDrawings();
}

void TTerrain::LoadDXFScene(const std::string& FileName, bool SwapXY) {
    TGLDXFFile* drawing = FindDXFFile(FileName);
    if (drawing) {
        scene::Node* container = nullptr;
        for (int i = 0; i < DXFTest->childCount() && !container; ++i)
            if (DXFTest->child(i)->tagObject == drawing) container = DXFTest->child(i);
        if (container) container->deleteChildren();
        else container = DXFTest->addNew<scene::Node>("DXFDrawing");
        container->tagObject = drawing;
        drawing->BuildScene(*container, DXFKeepingBox());
        return;
    }
    drawing = &ReadDXFDrawing(FileName, SwapXY, false);
    // The box after the read: the drawing may have placed the origin.
    scene::Node* container = DXFTest->addNew<scene::Node>("DXFDrawing");
    container->tagObject = drawing;
    drawing->BuildScene(*container, DXFKeepingBox());
    FinishDXFRead();
}

void TTerrain::LoadBackgroundDXF(const std::string& FileName, bool SwapXY) {
    if (FindDXFFile(FileName)) return;
    TGLDXFFile& drawing = ReadDXFDrawing(FileName, SwapXY, true);
    drawing.AttachRenderer(*ContainerBGDXF);
    FinishDXFRead();
}

void TTerrain::ClearDXFDrawings() {
    if (DXFReadActive) {
        DXFClearPending = true;
        return;
    }
    // The drawings first: each takes its renderer out of the scene.
    DXFFiles.clear();
    ContainerBGDXF->deleteChildren();
    DXFTest->deleteChildren();
}
