// A main-window test on a copy of the demo road project, driven by the keyboard machine, with the
// demo alignment guiding at start.
#pragma once
#include "KartF.h"
#include "Main.h"
#include "MainState.h"

#include "MainWindowTest.h"
#include "WaitFor.h"

#include <QTest>

#include <filesystem>
#include <string>

class DemoRoadWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        std::filesystem::copy(std::string(TERVIO_SOURCE_DIR) + "/demo/Road", home.path() / "Road",
                              std::filesystem::copy_options::recursive);
        home.write("Trendal.ini",
                   "[Common]\r\nGpsType=4\r\n[Com]\r\nExaSyst=" + std::to_string(machineSystem()) +
                       "\r\nComGPS=0\r\nComHalvoric=0\r\n"
                   "[NTRIP]\r\nNtrip_enabled=0\r\n" +
                       extraSettings() +
                       "[Files]\r\nLastFilePath=Road/Demo/\r\nStartFilePath=Road/\r\nLastFileName=Demo.LIN\r\n"
                       "[LastMapCenter]\r\nDist=300\r\n[LastCenter]\r\nkX=6580100\r\nkY=674200\r\nkZ=25\r\n");
    }
    // The machine system (ExaSyst): the keyboard machine unless a test needs another.
    virtual int machineSystem() const { return 7; }
    // Further sections of the settings file, CR LF lines.
    virtual std::string extraSettings() const { return {}; }
    void started(TMainForm& form) {
        form.show();
        ASSERT_TRUE(QTest::qWaitFor([] { return MainState().StartingUp == 0; }, testwait::scaledMs(15000)));
        ASSERT_TRUE(form.KartaForm && form.Terrain && form.Status);
    }
    // File number of the loaded design file whose name contains `part`, or -1.
    int fileNumber(TMainForm& form, const std::string& part) {
        for (size_t n = 0; n < form.KartaForm->LoadedFiles.size(); ++n)
            if (form.KartaForm->LoadedFiles[n].FileName.find(part) != std::string::npos) return static_cast<int>(n);
        return -1;
    }
};
