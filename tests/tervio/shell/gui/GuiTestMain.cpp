// One QApplication for every window test of the executable.
#include <QApplication>
#include <gtest/gtest.h>

namespace {
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The argument count, name and array are static because QApplication keeps references to
        // argc and argv, which must stay valid as long as the application exists.
        static int argc = 1;
        static char name[] = "tervio_gui_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    void TearDown() override { delete app_; }

private:
    QApplication* app_ = nullptr;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);
}  // namespace
