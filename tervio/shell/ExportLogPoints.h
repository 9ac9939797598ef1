// "Export Log Point": the operator's own export of the project's points log into a file of the
// chosen format and folder, and the upload of the project's Logs folder to the organisation's
// FTP server.
#pragma once
#include "FtpTransfer.h"
#include "PointExport.h"
#include "PointLogging.h"

#include <QDialog>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// The export types of the form: only the points after the last export, all points, all points
// plus the files of the automatically logged tiles and timed points.
enum TExportType : int32_t { ExportOnlyNew = 0, ExportAll = 1, ExportAllAndAutomatic = 2 };

// The file name the form proposes: MachineID_(last exported + 1)-N_D.ext for new points,
// MachineID_1-N_D.ext for all points, y.m.d_MachineID.ext with the automatic files.
std::string ExportFormFileName(int32_t type, const std::string& machineId, int32_t lastExported, int32_t pointNo,
                               const TLocalDate& today, int32_t format);
// The format (0 DXF .. 4 GT) that a typed name asks for by the extension it contains, compared
// without regard to case; of several, the last of .DXF, .KOF, .CSV, .XML, .GT. Nothing for none.
std::optional<int32_t> ExportFormatOfName(const std::string& name);

class TExportLogPoints : public QDialog {
    Q_OBJECT
public:
    explicit TExportLogPoints(QWidget* parent = nullptr);

    // What the form takes from the program. The project folder ends with a separator.
    std::function<std::string()> ProjectFolder;
    std::function<TExportContext()> ExportContext;
    std::function<int32_t()> PointNo;
    std::function<std::chrono::system_clock::time_point()> Now;
    // The login test and the background upload; `done` runs on the GUI thread when it has ended.
    std::function<int(const TFtpParams&)> TestLogin;
    std::function<void(const TFtpParams&, std::function<void(const TFtpUploadResult&)> done)> StartUpload;
    // The folder dialog; nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& start)> PickFolder;
    // The main window's timer: stopped while the form is up, started again by Close.
    QTimer* MainTimer = nullptr;

    // Chosen format, 0 (DXF) to 4 (GT), as the settings' export file type.
    int32_t Format = 0;
    int32_t ExportType = ExportAll;
    std::string Location;   // the folder the export goes into, without a final separator

    enum TPicture { Neutral, Ok, Failed };
    TPicture ExportPicture = Neutral, UploadPicture = Neutral;

    void FormShow();
    void GenerateFilename();
    void RadioGroupExportTypeClick(int index);
    void ButtonExportClick();
    void ButtonUploadFTPClick();
    void ButtonAdvancedLocationClick();
    void EditFilenameChange(const QString& text);
    void ButtonCloseClick();

    QRadioButton* RadioTypes[3] = {};
    QButtonGroup* RadioGroupExportType = nullptr;
    QLabel* Image1 = nullptr;   // the main window's banner, at the top
    QLabel* LabelLocation = nullptr;
    QPushButton* ButtonAdvancedLocation = nullptr;
    QLineEdit* EditFilename = nullptr;
    QPushButton* BitBtnExport = nullptr;
    QPushButton* BitBtnExportFTP = nullptr;
    QPushButton* BitBtnClose = nullptr;
    QLabel* LabelSending = nullptr;
    QLabel* LabelNoInternet = nullptr;
    QLabel* LabelCheckFtp = nullptr;
    QLabel* LabelTryLater = nullptr;
    QLabel* LabelExportResult = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    // Escape and the window's close box end it as Close does, with the main timer running again.
    void reject() override;

private:
    std::string LogsFolder() const;
    void SetLocation(const std::string& folder);
    void SetPicture(QPushButton* button, TPicture& slot, TPicture picture);
    void HideStatusLabels();
};
