/*
 * A dialog for choosing the working project folder. The left tree lists the folders under the
 * hard-disk root StartFilePath, and the right tree lists those under a root picked from the
 * configured removable path and the volumes mounted now. Choosing a folder fills the list below it
 * with design files matching kDisplayMask. The buttons copy a right-hand folder to the disk,
 * delete a file or folder on the left, open the FTP window, or accept with NewFilePath as the
 * result. Every confirmation goes through the Questions pointer, which message boxes serve unless
 * it is replaced. showEvent can only preselect among nodes already in TV1.
 */
#include "CustomDrawTreeView.h"

#include "Banner.h"

#include "CurlFtp.h"
#include "IniUtils.h"
#include "KartF.h"
#include "Paths.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStorageInfo>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The right tree's only node when the drive holds no folder.
constexpr int kNothingFoundRole = Qt::UserRole + 1;

class MessageBoxQuestions final : public IFolderQuestions {
public:
    explicit MessageBoxQuestions(QWidget* parent) : parent_(parent) {}
    TReplaceAnswer AskReplace(const std::string& text) override {
        // Texts may break lines with carriage returns, which become newlines. The plain-text
        // format shows file names literally instead of as markup.
        QMessageBox box(QMessageBox::Question, "Confirm", QString::fromStdString(text).replace('\r', '\n'),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll, parent_);
        box.setTextFormat(Qt::PlainText);
        switch (box.exec()) {
        case QMessageBox::Yes: return TReplaceAnswer::Yes;
        case QMessageBox::No: return TReplaceAnswer::No;
        case QMessageBox::YesToAll: return TReplaceAnswer::All;
        // Escape, closing the box and any other answer land here as Cancel.
        default: return TReplaceAnswer::Cancel;
        }
    }
    bool Confirm(const std::string& title, const std::string& text) override {
        QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(text).replace('\r', '\n'),
                        QMessageBox::Yes | QMessageBox::No, parent_);
        box.setTextFormat(Qt::PlainText);
        // No is the default, so Enter alone never confirms.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes;
    }

private:
    QWidget* parent_;
};

// The part of a project folder after the folder named ROAD, without the final separator.
std::string AfterRoad(const std::string& folder) {
    const std::string upper = platform::toUpperAscii(folder);
    const size_t at = upper.find("ROAD/");
    // The search ignores case and takes the first match. "/media/road/Job1/" gives "Job1"; a path
    // without ROAD/ comes back whole, minus its final separator.
    std::string s = at == std::string::npos ? folder : folder.substr(at + 5);
    if (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code ec1, ec2;
    const fs::path pa = fs::weakly_canonical(a, ec1), pb = fs::weakly_canonical(b, ec2);
    // A path that cannot be canonicalised never counts as the same folder.
    return !ec1 && !ec2 && FolderPath(pa.string()) == FolderPath(pb.string());
}

// The folder pictures by index: closed (with subfolders), plain, (unused), open.
QIcon TreeImage(int index) {
    static constexpr QStyle::StandardPixmap images[] = {QStyle::SP_DirClosedIcon, QStyle::SP_DirIcon, QStyle::SP_DirLinkIcon,
                                                        QStyle::SP_DirOpenIcon};
    // An index out of range is clamped to the nearest picture.
    return QApplication::style()->standardIcon(images[std::clamp(index, 0, 3)]);
}

// Gives the node the picture of its state; the selected picture is the same one.
void ShowTreeImage(QTreeWidgetItem* node) {
    if (!node) return;
    const int index = TreeImageIndex(*node);
    node->setData(0, kTreeImageRole, index);
    node->setIcon(0, TreeImage(index));
}

// A drive box that reads the drives again each time it drops down.
class DriveBox final : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> DropDown;
    void showPopup() override {
        if (DropDown) DropDown();
        QComboBox::showPopup();
    }
};

std::vector<std::string> MountedRemovableVolumes() {
    std::vector<std::string> roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        if (!v.isValid() || !v.isReady()) continue;
        const std::string root = v.rootPath().toStdString();
        if (IsRemovableMountPoint(root)) roots.push_back(FolderPath(root));
    }
    return roots;
}

// Only top-level nodes are made, one per subfolder of root. A non-empty select is compared as a
// canonical full path, and the matching node becomes current.
void FillTree(QTreeWidget* tree, const std::string& root, const std::string& select, bool nothingFound) {
    tree->clear();
    const std::vector<std::string> folders = SubFolders(root);
    for (const std::string& name : folders) {
        auto* node = new QTreeWidgetItem(tree, QStringList{QString::fromStdString(name)});
        ShowTreeImage(node);
        if (!select.empty() && SameFolder(FolderPath(root) + name, select)) tree->setCurrentItem(node);
    }
    // Only the right tree asks for the placeholder. Its role flag makes TV2Change treat it as no
    // selection.
    if (folders.empty() && nothingFound) {
        auto* node = new QTreeWidgetItem(tree, QStringList{"Nothing found"});
        node->setData(0, kNothingFoundRole, true);
        ShowTreeImage(node);
    }
}

}  // namespace

int TreeImageIndex(const QTreeWidgetItem& node) {
    // A leaf gives 1, an expanded node 3 and a collapsed node with children 0; index 2 is never
    // returned.
    if (node.childCount() == 0) return 1;
    return node.isExpanded() ? 3 : 0;
}

TCustomDrawForm::TCustomDrawForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      boxes_(std::make_unique<MessageBoxQuestions>(this)) {
    // Questions is public so another IFolderQuestions can be put in; boxes_ keeps the default one
    // alive as long as the dialog.
    Questions = boxes_.get();
    setObjectName("CustomDrawForm");
    setWindowTitle("Open working area");
    setStyleSheet("QDialog { background: black; } QLabel { color: white; }");
    // As large as the smallest main window of the cab screens (800 x 600), over which it is centred.
    resize(800, 600);
    auto* grid = new QGridLayout(this);
    Label2 = new QLabel("Harddisk", this);
    Label2->setObjectName("Label2");
    LabelFloppy = new QLabel("not selected", this);
    LabelFloppy->setObjectName("LabelFloppy");
    LabelFloppy->setTextFormat(Qt::PlainText);
    auto* drives = new DriveBox(this);
    drives->DropDown = [this] { DriveComboBox1DropDown(); };
    DriveComboBox1 = drives;
    // Replaceable like Questions; FillDrives calls whatever function is set.
    RemovableVolumes = MountedRemovableVolumes;
    DriveComboBox1->setObjectName("DriveComboBox1");
    DriveComboBox1->setToolTip("Select drive");
    const auto tree = [this](const char* name) {
        auto* t = new QTreeWidget(this);
        t->setObjectName(name);
        t->setHeaderHidden(true);
        t->setRootIsDecorated(false);
        return t;
    };
    const auto list = [this](const char* name) {
        auto* l = new QListWidget(this);
        l->setObjectName(name);
        return l;
    };
    TV1 = tree("TV1");
    TV2 = tree("TV2");
    FileListBox1 = list("FileListBox1");
    FileListBox2 = list("FileListBox2");
    const auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", "Read this working folder");
    Button1->setDefault(true);
    Button2 = button("Button2", "Close");
    ButtonTillDisk = button("ButtonTillDisk", "<-- copy to harddisk");
    ButtonEraseFile = button("ButtonEraseFile", "Delete file");
    ButtonEraseFile->setEnabled(false);
    ButtonEraseDir = button("ButtonEraseDir", "Delete folder");
    ButtonConnectFTP = button("ButtonConnectFTP", "Connect FTP");
    // The banner across the top; below it two equal columns: the hard disk on the left, the
    // removable drive on the right.
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(MainBannerPicture());
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(Image1, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(DriveComboBox1, 1, 1);
    grid->addWidget(LabelFloppy, 2, 1);
    grid->addWidget(TV1, 3, 0);
    grid->addWidget(TV2, 3, 1);
    grid->addWidget(FileListBox1, 4, 0);
    grid->addWidget(FileListBox2, 4, 1);
    grid->addWidget(ButtonEraseFile, 5, 0);
    grid->addWidget(ButtonTillDisk, 5, 1);
    grid->addWidget(ButtonEraseDir, 6, 0);
    grid->addWidget(ButtonConnectFTP, 6, 1);
    grid->addWidget(Button1, 7, 0);
    grid->addWidget(Button2, 7, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    // Made once as a child of the dialog and reused by every FTP click.
    FormcurlFTP = new TFormcurlFTP(this);

    connect(TV1, &QTreeWidget::currentItemChanged, this, [this] { TV1Change(); });
    connect(TV2, &QTreeWidget::currentItemChanged, this, [this] { TV2Change(); });
    for (QTreeWidget* t : {TV1, TV2}) {
        // Expanding and collapsing both change the folder picture, so one handler serves both
        // signals, chosen by the tree it belongs to.
        const auto expanded = [this, t](QTreeWidgetItem* node) { t == TV1 ? TV1Expanded(node) : TV2Expanded(node); };
        connect(t, &QTreeWidget::itemExpanded, this, expanded);
        connect(t, &QTreeWidget::itemCollapsed, this, expanded);
    }
    connect(FileListBox1, &QListWidget::currentRowChanged, this, [this] { FileListBox1Change(); });
    // activated fires only on a user's choice, not when FillDrives sets the index.
    connect(DriveComboBox1, &QComboBox::activated, this, [this] { DriveComboBox1Change(); });
    connect(ButtonTillDisk, &QPushButton::clicked, this, [this] { ButtonTillDiskClick(); });
    connect(ButtonEraseFile, &QPushButton::clicked, this, [this] { ButtonEraseFileClick(); });
    connect(ButtonEraseDir, &QPushButton::clicked, this, [this] { ButtonEraseDirClick(); });
    connect(ButtonConnectFTP, &QPushButton::clicked, this, [this] { ButtonConnectFTPClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        // Only a chosen project folder is a result.
        if (!NewFilePath.empty()) accept();
    });
    connect(Button2, &QPushButton::clicked, this, [this] {
        KeyClick();
        reject();
    });
}

TCustomDrawForm::~TCustomDrawForm() = default;

void TCustomDrawForm::RefreshDirList() {
    // Kept apart because ReadDirNames2 overwrites StartFloppyFilePath with each root the user
    // picks, while the drive box must keep offering the configured one.
    configuredFloppy_ = StartFloppyFilePath;
    FillDrives();
}

void TCustomDrawForm::DriveComboBox1DropDown() { FillDrives(); }

void TCustomDrawForm::FillDrives() {
    // The configured root first, then the removable drives mounted now; the chosen one stays.
    const QString chosen = DriveComboBox1->currentText();
    // Blocked so that clearing and refilling the box emits no index changes.
    QSignalBlocker quiet(DriveComboBox1);
    DriveComboBox1->clear();
    std::vector<std::string> roots;
    if (!configuredFloppy_.empty()) roots.push_back(configuredFloppy_);
    if (RemovableVolumes)
        for (const std::string& v : RemovableVolumes()) roots.push_back(FolderPath(v));
    for (const std::string& r : roots)
        if (DriveComboBox1->findText(QString::fromStdString(r)) < 0) DriveComboBox1->addItem(QString::fromStdString(r));
    const int keep = DriveComboBox1->findText(chosen);
    // When the earlier choice is gone, the first entry, which addItem made current, stays
    // selected.
    if (keep >= 0) DriveComboBox1->setCurrentIndex(keep);
}

void TCustomDrawForm::TV1Expanded(QTreeWidgetItem* node) {
    ShowTreeImage(node);
    // Repaints at once so the new picture shows.
    TV1->viewport()->update();
}

void TCustomDrawForm::TV2Expanded(QTreeWidgetItem* node) {
    ShowTreeImage(node);
    TV2->viewport()->update();
}

void TCustomDrawForm::ReadDirNames1(const std::string& root, const std::string& select) {
    StartFilePath = FolderPath(root);
    QSignalBlocker quiet(TV1);
    FillTree(TV1, StartFilePath, select, false);
    // Signals stay blocked while the nodes are made, so TV1Change does not run once per node. It
    // runs once afterwards, even with no node current, in which case it clears NewFilePath.
    quiet.unblock();
    TV1Change();
}

void TCustomDrawForm::ReadDirNames2(const std::string& root, const std::string& select) {
    StartFloppyFilePath = FolderPath(root);
    // Cleared so the copy button does nothing until a folder on the new root is chosen.
    FloppySelectedPath.clear();
    LabelFloppy->setText(QString::fromStdString(StartFloppyFilePath));
    QSignalBlocker quiet(TV2);
    FillTree(TV2, StartFloppyFilePath, select, true);
    quiet.unblock();
    if (TV2->currentItem()) TV2Change();
    else FileListBox2->clear();
}

void TCustomDrawForm::FillFiles(QListWidget* list, const std::string& folder) {
    QSignalBlocker quiet(list);
    list->clear();
    // An empty folder path leaves the list empty. The blocked signals keep FileListBox1Change,
    // with its key click, from running during the refill.
    if (folder.empty()) return;
    for (const std::string& name : ListDesignFiles(folder, kDisplayMask)) list->addItem(QString::fromStdString(name));
}

void TCustomDrawForm::TV1Change() {
    const QTreeWidgetItem* node = TV1->currentItem();
    // With no node, NewFilePath is empty, so Button1 does not accept and the file list is cleared.
    NewFilePath = node ? StartFilePath + node->text(0).toStdString() + "/" : std::string();
    FillFiles(FileListBox1, NewFilePath);
    SelectedFile.clear();
    ButtonEraseDir->setText(NewFilePath.empty() ? "Delete folder"
                                                : "Remove folder \"" + QString::fromStdString(AfterRoad(NewFilePath)) + "\"");
    ButtonEraseFile->setText("Delete file");
    // A new folder drops any file choice, so the delete button goes back to disabled and unstyled.
    ButtonEraseFile->setEnabled(false);
    ButtonEraseFile->setStyleSheet({});
}

void TCustomDrawForm::TV2Change() {
    const QTreeWidgetItem* node = TV2->currentItem();
    // The placeholder node counts as no selection.
    if (!node || node->data(0, kNothingFoundRole).toBool()) {
        FloppySelectedPath.clear();
        FileListBox2->clear();
        return;
    }
    KeyClick();
    FloppySelectedPath = StartFloppyFilePath + node->text(0).toStdString() + "/";
    LabelFloppy->setText(QString::fromStdString(FloppySelectedPath));
    FillFiles(FileListBox2, FloppySelectedPath);
}

void TCustomDrawForm::FileListBox1Change() {
    KeyClick();
    const QListWidgetItem* item = FileListBox1->currentItem();
    if (!item) return;
    SelectedFile = item->text().toStdString();
    ButtonEraseFile->setText("Remove file \"" + item->text() + "\"");
    ButtonEraseFile->setEnabled(true);
    // Red text while a file is chosen for deletion.
    ButtonEraseFile->setStyleSheet("QPushButton { color: red; }");
}

void TCustomDrawForm::DriveComboBox1Change() {
    const std::string root = DriveComboBox1->currentText().toStdString();
    // The box is empty when no root is configured and no removable volume is mounted.
    if (root.empty()) return;
    ReadDirNames2(root, {});
}

void TCustomDrawForm::ButtonTillDiskClick() {
    KeyClick();
    if (FloppySelectedPath.empty()) return;
    const TCopyResult r = CopyProjectFolder(FloppySelectedPath, StartFilePath, *Questions);
    // All copy errors are shown together in one box, one per line.
    if (!r.Errors.empty()) {
        std::string text;
        for (const std::string& e : r.Errors) text += e + "\n";
        QMessageBox box(QMessageBox::Critical, "Error", QString::fromStdString(text), QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
    const std::string keep = NewFilePath;
    // The left tree is read again so copied folders appear, with the current folder, or else
    // LastFilePath, selected again.
    ReadDirNames1(StartFilePath, keep.empty() ? LastFilePath : keep);
}

void TCustomDrawForm::ButtonEraseFileClick() {
    KeyClick();
    if (!NewFilePath.empty() && !SelectedFile.empty()) DeleteDesignFile(NewFilePath, SelectedFile, StartFilePath, *Questions);
    // The list is read again whatever the deletion did.
    FillFiles(FileListBox1, NewFilePath);
    SelectedFile.clear();
    ButtonEraseFile->setEnabled(false);
    ButtonEraseFile->setStyleSheet({});
}

void TCustomDrawForm::ButtonEraseDirClick() {
    KeyClick();
    // Only a project chosen in the left tree, strictly inside the project root.
    if (!TV1->currentItem() || !StrictlyInside(NewFilePath, StartFilePath)) return;
    // A false result leaves the tree as it was.
    if (!DeleteProjectFolder(NewFilePath, StartFilePath, *Questions)) return;
    const std::string kept = NewFilePath;
    ReadDirNames1(StartFilePath, kept);   // a folder that stays (it held folders) stays selected
}

void TCustomDrawForm::ButtonConnectFTPClick() {
    KeyClick();
    // BeforeFtp, FtpServer and AfterFtp are optional. Without FtpServer the window gets
    // default-constructed parameters.
    if (BeforeFtp) BeforeFtp();
    FormcurlFTP->Server = FtpServer ? FtpServer() : TFtpParams{};
    FormcurlFTP->RoadFolder = StartFilePath;
    // Modal. The tree is read again after the window closes, so a downloaded project shows up.
    FormcurlFTP->exec();
    ReadDirNames1(StartFilePath, NewFilePath.empty() ? LastFilePath : NewFilePath);
    if (AfterFtp) AfterFtp();
}

void TCustomDrawForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous show events, such as the restoring of a minimised window, keep the current
    // selection.
    if (e->spontaneous()) return;
    std::vector<std::string> folders;
    for (int i = 0; i < TV1->topLevelItemCount(); ++i) folders.push_back(TV1->topLevelItem(i)->text(0).toStdString());
    // PreselectedFolder chooses among TV1's top-level names by LastFilePath; -1 leaves the
    // selection as it is.
    const int pick = PreselectedFolder(folders, LastFilePath);
    if (pick >= 0) {
        TV1->setCurrentItem(TV1->topLevelItem(pick));
        // Focus goes to the tree so the keys move the selection there.
        TV1->setFocus();
    }
    SelectedFile.clear();
    IniState().SuppressIniWrite = false;
}
