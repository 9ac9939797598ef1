// The chooser of the global coordinate system (mode 1: the ".prm" files of the road folder) and of
// the global geoid model (mode 2: the ".geoid" files of the program's Geoids folder). Files from
// elsewhere are imported into the folder the chooser lists.
#pragma once
#include "Transformation.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

struct TChangeCoordSystemHost {
    std::function<std::string()> RoadFolder;     // the default road folder, ending in '/'
    std::function<std::string()> GeoidsFolder;   // the program's Geoids folder, ending in '/'
    std::function<std::string()> ImportFolder;   // where the Import dialog starts
    std::function<TLoadOutcome(const std::string& path, bool copy)> LoadTransformation;
    std::function<std::string()> CoordSystemName;
    std::function<bool()> ProjectCoordSystemFound, ProjectGeoidFound;
    std::function<int()> GpsJavadStyle;
    std::function<void(const std::string&)> LabelTM;
    std::function<void()> ReadFiles;             // reloads the project
    std::function<void()> CreateNew;             // the coordinate creator, modal
};

// Copies `from` onto `to` through a temporary file beside `to`, so that `to` is either the old or
// the new file. Refuses to copy a file onto itself. False with `error` set on failure.
bool CopyFileReplacing(const std::string& from, const std::string& to, std::string& error);

class TFormChangeCoordSystem : public QDialog {
    Q_OBJECT
public:
    explicit TFormChangeCoordSystem(TChangeCoordSystemHost host, QWidget* parent = nullptr);

    int Mode = 1;   // 1 coordinate systems, 2 geoid models
    QLabel* LabelHeading = nullptr;
    QListWidget* FileList = nullptr;
    QPlainTextEdit* Memo1 = nullptr;   // the selected file's lines (mode 1)
    QPushButton *ButtonSelect = nullptr, *ButtonCreate = nullptr, *ButtonImport = nullptr, *ButtonCancel = nullptr;

    void ButtonSelectClick();
    void ButtonImportClick();
    void ButtonCancelClick();
    // Lists the files of the mode's folder.
    void FillList();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void showSelectedFile();
    void selectCoordinateSystem(const std::string& name);
    void selectGeoid(const std::string& name);
    void inform(const QString& title, const QString& text);

    TChangeCoordSystemHost host_;
};
