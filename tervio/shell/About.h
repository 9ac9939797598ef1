// The About box: the program's version, the size of the loaded design scene, the translation in
// use and the process's memory use.
#pragma once
#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;
class QTabWidget;

// The scene's statistics shown on the "3D" page.
struct TSceneCounts {
    int Triangles = 0, MeshObjects = 0, LineNodes = 0, LineObjects = 0, Disks = 0, LoggedTiles = 0, LiveTiles = 0;
};

// Resident and peak resident memory of this process, in kB, from /proc/self/status (0 when not
// there).
struct TMemoryUse {
    long VmRSSkB = 0, VmHWMkB = 0;
};
TMemoryUse ReadMemoryUse();
TMemoryUse ParseMemoryUse(const std::string& statusText);

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent);
    // Fills the labels; also gives the version text to the point export.
    void UpdateInfo();

    int32_t LanguageNumber = 0;
    std::string LanguageFileName;
    // The design scene's statistics; nothing when the program has no scene.
    std::function<TSceneCounts()> SceneCounts;

    QTabWidget* PageControl1 = nullptr;
    QLabel *LabelFileVersion = nullptr, *LabelLanguageFile = nullptr;
    QLabel *LabelTriangles = nullptr, *LabelLines = nullptr, *LabelPoints = nullptr, *LabelTerrainColouring = nullptr;
    QPushButton* BtnFastMM = nullptr;
    QLabel* LabelMemory = nullptr;
    QPushButton* OKButton = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
};
