// The single test window TForm1 over real ICMP to 127.0.0.1, offscreen: captions by
// language, its place beside the main window, and the retry button.
#include <gtest/gtest.h>

#include <QApplication>

#include "devbackend/scramble/scrambler.h"
#include "lines/single_latency_probe.h"
#include "platform/linux/pinger_linux.h"
#include "ui/single_latency_window.h"

namespace norvak {
namespace {

// Builds one QApplication for the whole test process on first call and returns it after that. The
// argument count and vector are static so they stay valid for as long as the application exists.
QApplication& application() {
    static int argc = 1;
    static char name[] = "latency_window_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Main-window side of the probe. The fixed selector texts make the probe measure line HK-1 in area
// Asia, and setCesuEnabled is recorded so the test can read the last state it was given.
class MainSide : public lines::SingleLatencyHost {
  public:
    std::string lineSelectorText() const override { return "HK-1"; }
    std::string areaSelectorText() const override { return "Asia"; }
    void focusLineSelector() override {}
    void setCesuEnabled(bool enabled) override { cesuEnabled = enabled; }
    void showMessage(const std::string&) override {}
    void processPendingEvents() override { QCoreApplication::processEvents(); }
    bool cesuEnabled = true;
};

TEST(SingleLatencyWindow, ListsSevenRepliesBesideTheMainWindowAndRetries) {
    application();
    service::ClientState state;
    state.lineList.load("[Asia]\nHK-1=" + devbackend::scrambleLineAddress("127.0.0.1") +
                        ",98%,1,1|0,\n");
    QWidget mainWindow;
    mainWindow.move(40, 30);
    mainWindow.resize(791, 603);
    mainWindow.show();
    ui::TForm1 Form1(state.UiLanguage, &mainWindow);
    platform::LinuxPinger pinger;
    MainSide main;
    lines::SingleLatencyProbe test(state, pinger, main, Form1);
    Form1.setProbe(&test);

    test.cesuClick();
    EXPECT_TRUE(Form1.isVisible());
    // With the main window moved to (40, 30), the expected place is (340, 50): 300 to the right
    // and 20 down.
    EXPECT_EQ(Form1.pos(), QPoint(mainWindow.x() + 300, mainWindow.y() + 20));
    EXPECT_EQ(Form1.windowTitle(), "速度测试");
    EXPECT_EQ(Form1.Button1->text(), "重新测试");
    ASSERT_EQ(Form1.ListBox1->count(), 7);
    EXPECT_TRUE(Form1.ListBox1->item(0)->text().startsWith("HK-1:  time"));
    EXPECT_TRUE(main.cesuEnabled);

    // After the language changes, the retry click clears the list and fills it again. The captions
    // follow only once the window is hidden and shown again.
    state.UiLanguage = 2;
    Form1.Button1->click();
    EXPECT_EQ(Form1.ListBox1->count(), 7) << "cleared, then seven new lines";
    Form1.hide();
    Form1.show();
    EXPECT_EQ(Form1.windowTitle(), "Test Speed");
    EXPECT_EQ(Form1.Button1->text(), "Retry Test");
}

}  // namespace
}  // namespace norvak
