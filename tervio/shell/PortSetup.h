// "Receiver port setup": which attached receiver is GNSS1 (position) and which GNSS2 (direction).
// The window lists the devices the device library finds; an assignment closes the role's old
// device, opens the chosen one at once with the program's data callback and stores its device name
// in [libSatio] PortGNSS1/PortGNSS2, so the next start and the receiver recovery open it again.
// While the window is open the receiver recovery of the once-a-second step waits.
#pragma once
#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
struct SatioDeviceList;

inline constexpr const char* kUnusedPortText = "Unused port";

class TSatioPortSetup : public QDialog {
    Q_OBJECT
public:
    // `setupActive` sets and clears the program's receiver-setup flag.
    TSatioPortSetup(QWidget* parent, std::string iniFile, bool dualRtk, std::function<void(bool)> setupActive);
    ~TSatioPortSetup() override;

    QListWidget* ListBox1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;

    void RefreshDevs();
    void Button1Click() { Assign(0); }
    void Button2Click() { Assign(1); }
    void Button4Click();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void Assign(int role);
    void FormClose();
    void ShowAssigned(QLineEdit* edit, int device, const char* key);

    std::string iniFile_;
    bool dualRtk_;
    std::function<void(bool)> setupActive_;
    SatioDeviceList* deviceList_ = nullptr;   // the device library's list while the window holds one
    int deviceCount_ = 0;
};
