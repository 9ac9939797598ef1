// File and firmware upload to a Leica receiver, and its firmware version.
#include "LeicaSetup.h"

#include "ReceiverConsole.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSerialPort>

#include <fstream>
#include <iterator>

// Shared through `shared_ptr` by the queued calls, so the file data stays alive until the last
// queued step holding it has run. `Kind` and `Device` are overwritten by `SendFile` before any
// block is built.
struct TLeicaConfig::TUpload {
    std::string Name;
    char Device = '0';
    int Kind = 106;
    TUploadPlan Plan;
    std::vector<std::uint8_t> Data;
    std::vector<int> Ports;
};

void TLeicaConfig::ComboBox1Click() {
    // Choosing a device enables both upload and firmware activation.
    Button6->setEnabled(true);
    ButtonActivateFW->setEnabled(true);
}

void TLeicaConfig::Button6Click() {
    const auto chosen = [this](const QString& path) {
        if (!path.isEmpty()) SendFile(path);
    };
    // With `ChooseUploadFile` set, no dialog opens. Otherwise the dialog is non-blocking and
    // deletes itself on close. An empty path never starts an upload.
    if (ChooseUploadFile) return ChooseUploadFile(chosen);
    auto* dialog = new QFileDialog(this, "Send file to receiver");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, chosen);
    dialog->open();
}

void TLeicaConfig::SendFile(const QString& path) {
    auto u = std::make_shared<TUpload>();
    u->Name = QFileInfo(path).fileName().toStdString();
    // The name is shown before the file is opened, so it stays in `EditFileName` even when reading
    // fails; activation later reads it from there.
    EditFileName->setText(QString::fromStdString(u->Name));
    u->Kind = UploadFileKind(u->Name);
    const QString device = ComboBox1->currentText();
    // The device is the first character of the combo text, or '0' when the text is empty.
    u->Device = device.isEmpty() ? '0' : device.at(0).toLatin1();
    std::ifstream file(path.toStdString(), std::ios::binary);
    if (!file) return Inform("Cannot open file " + path.toStdString(), "Error");
    u->Data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) return Inform("Cannot read file " + path.toStdString(), "Error");
    u->Plan = PlanUpload(u->Data.size());
    if (u->Plan.Blocks == 0) return Inform("File: " + u->Name + " is empty; nothing was sent.");
    if (u->Plan.Blocks > kMaxUploadBlocks)
        return Inform("File: " + u->Name + " is too large; at most " + std::to_string(kMaxUploadBlocks) +
                      " blocks of 256 bytes can be sent.");
    // The ports are fixed when the upload starts; changing the check boxes during the upload does
    // not affect it.
    u->Ports = CheckedPorts();
    // The bar runs from 0 to Blocks - 1 because the block index counts from 0.
    ProgressBar1->setRange(0, u->Plan.Blocks - 1);
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    Edit1->show();
    Edit1->clear();
    QueueUploadBlock(u, 0);
    Run();
}

void TLeicaConfig::QueueUploadBlock(std::shared_ptr<TUpload> u, int index) {
    // Each block queues the next one as its last step, so the queue holds one block's steps at a
    // time. `AbortQueue` ends the chain because the step that would queue the next block is
    // dropped.
    if (index == u->Plan.Blocks) {
        PushCall([this, u] {
            // One completion message per port, and none when no port was checked.
            for (int port : u->Ports)
                Inform("File: " + u->Name + " transferred to receiver succesfully",
                       "File transfer to " + Gps(port) + " complete");
            ProgressBar1->setValue(0);
            ProgressBar1->hide();
            Edit1->hide();
        });
        return;
    }
    const size_t at = static_cast<size_t>(index) * kUploadBlockBytes;
    // Every block is `kUploadBlockBytes` long except the last, which uses `Plan.LastLength`. The
    // block number inside the block counts from 1.
    const size_t length = index + 1 == u->Plan.Blocks ? u->Plan.LastLength : kUploadBlockBytes;
    const std::vector<std::uint8_t> block = BuildUploadBlock(
        u->Device, u->Plan.Blocks, index + 1, u->Kind, u->Name, std::span(u->Data).subspan(at, length));
    PushCall([this, u, index] {
        Edit1->setText(QString::fromStdString(UploadProgressText(index, u->Plan.Blocks)));
        ProgressBar1->setValue(index);
    });
    for (int port : u->Ports) {
        Push({TOp::Open, port});
        Push({TOp::FlushIn, port});
        Push({TOp::FlushOut, port});
        Push({TOp::Send, port, std::string(block.begin(), block.end())});
        Push({TOp::Await, port, "$PLEIR,ACK,ULF,", kWait70Ticks});
        PushCall([this, port] {
            // `arrived_` tells whether the awaited ULF acknowledgement came in within
            // `kWait70Ticks`.
            if (arrived_) return;
            AbortQueue();
            Inform("No response from GPS receiver " + std::to_string(port + 1) + "!", "Communications error!");
        });
        Push({TOp::Tail, port, {}, static_cast<int>(kReplyTailBytes)});
        PushCall([this, port] {
            // The upload goes on only when the reply tail begins with '0'; an empty tail also
            // aborts it.
            if (!tail_.empty() && tail_[0] == '0') return;
            AbortQueue();
            Inform(Gps(port) + " File transfer error, aborted.", "Communications error!");
        });
    }
    PushCall([this, u, index] { QueueUploadBlock(u, index + 1); });
}

void TLeicaConfig::ButtonActivateFWClick() {
    const std::string name = EditFileName->text().toStdString();
    // Only a name containing ".fw" is sent to the receivers, each checked port with its own
    // exchange.
    if (name.find(".fw") == std::string::npos) return Inform("No firmware file (*.fw) selected !");
    for (int port : CheckedPorts())
        LeicaExchange(port, "$PLEIS,LOD,0,1," + name, "LOD", Gps(port) + " OK,firmware activation complete.",
                      Gps(port) + " Firmware activation takes 10...15 minutes to complete.");
    Run();
}

void TLeicaConfig::ButtonFWinfoClick() {
    for (int port : CheckedPorts())
        LeicaInfoQuery(port, "$PLEIQ,INF,0,200,2,5", [this, port](bool arrived, const std::string& collected) {
            // A silent receiver clears the memo. With two ports, the later reply's text replaces
            // the earlier one.
            if (!arrived) {
                Memo4->clear();
                return Inform(Gps(port) + " not responding.");
            }
            Memo4->setPlainText("Firmware version:" + QString::fromLatin1(ParseFirmwareVersion(collected).c_str()));
        });
    Run();
}
