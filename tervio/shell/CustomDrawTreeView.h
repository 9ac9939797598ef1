// The project folder manager "Open working area": the project folders on the hard disk with the
// design files of the selected one on the left, the folders of a removable drive on the right.
// It copies a project from the drive, deletes design files or a project folder, and opens the FTP
// download window. Its result is the chosen folder, `NewFilePath`. The questions go through
// `Questions`, message boxes unless a test answers them.
#pragma once
#include "FtpTransfer.h"
#include "ProjectFolders.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFormcurlFTP;

// The folder picture of a tree node: 1 without children, 3 expanded, 0 collapsed.
int TreeImageIndex(const QTreeWidgetItem& node);
// The role under which a tree node keeps the index of its picture.
inline constexpr int kTreeImageRole = Qt::UserRole + 2;

class TCustomDrawForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomDrawForm(QWidget* parent = nullptr);
    ~TCustomDrawForm() override;

    // Folders, absolute with a trailing '/'.
    std::string StartFilePath;        // the project folders' root
    std::string StartFloppyFilePath;  // the right column's root
    std::string LastFilePath;         // the current project
    std::string NewFilePath;          // the project chosen on the left: the result
    std::string FloppySelectedPath;   // the folder chosen on the right
    std::string SelectedFile;

    IFolderQuestions* Questions;      // message boxes by default
    // Around the FTP window: the main window stops its timer and closes the machine's ports
    // before, and reopens them after (whatever happened in the window).
    std::function<void()> BeforeFtp, AfterFtp;
    std::function<TFtpParams()> FtpServer;
    // The mount points of the removable drives, each ending in '/'; read each time the drive box
    // drops down. The mounted volumes below /media, /run/media and /mnt by default.
    std::function<std::vector<std::string>()> RemovableVolumes;

    // The drive box: the configured right root (StartFloppyFilePath now), then the removable drives.
    void RefreshDirList();
    // Reads the drives again, keeping the chosen one.
    void DriveComboBox1DropDown();
    void ReadDirNames1(const std::string& root, const std::string& select);
    void ReadDirNames2(const std::string& root, const std::string& select);

    void TV1Change();
    void TV2Change();
    // A node's picture follows it when it is expanded or collapsed.
    void TV1Expanded(QTreeWidgetItem* node);
    void TV2Expanded(QTreeWidgetItem* node);
    void FileListBox1Change();
    void DriveComboBox1Change();
    void ButtonTillDiskClick();
    void ButtonEraseFileClick();
    void ButtonEraseDirClick();
    void ButtonConnectFTPClick();

    QTreeWidget* TV1;
    QListWidget* FileListBox1;
    QTreeWidget* TV2;
    QListWidget* FileListBox2;
    QComboBox* DriveComboBox1;
    QLabel* Image1;   // the main window's banner, at the top
    QLabel* LabelFloppy;
    QLabel* Label2;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* ButtonTillDisk;
    QPushButton* ButtonEraseFile;
    QPushButton* ButtonEraseDir;
    QPushButton* ButtonConnectFTP;
    TFormcurlFTP* FormcurlFTP;

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FillFiles(QListWidget* list, const std::string& folder);
    void FillDrives();
    std::string configuredFloppy_;
    std::unique_ptr<IFolderQuestions> boxes_;
};
