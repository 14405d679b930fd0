// Windows on a small screen: a 1366 x 768 screen at 1.5 times scale (911 x 512 pixels of
// the windows' own), with a 32-pixel panel at its foot or top, or an area shorter still.
// Every window lies inside the screen's available area with its title bar; the main
// window gives up height and, where that is not enough, scrolls its client area, so its
// status area can always be seen.
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>

#include "main_window_fixture.h"
#include "ui/account_windows.h"
#include "ui/advanced_settings_window.h"
#include "ui/login_window.h"
#include "ui/screen_placement.h"
#include "ui/update_window.h"

namespace norvak::test {
namespace {

// Before the application starts: the offscreen platform with one 1366 x 768 screen, and
// the scale a user of such a screen often sets.
const bool kSmallScreen = [] {
    const auto config = std::filesystem::temp_directory_path() /
                        ("norvak-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(config) << R"({"screens": [{"name": "laptop", "x": 0, "y": 0,
        "width": 1366, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.c_str());
    qputenv("QT_SCALE_FACTOR", "1.5");
    return true;
}();

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

constexpr int kPanel = 32;

struct Area {
    const char* name;
    QRect (*of)(const QRect& screen);
};

const Area kAreas[] = {
    {"panel at the foot", [](const QRect& s) { return s.adjusted(0, 0, 0, -kPanel); }},
    {"panel at the top", [](const QRect& s) { return s.adjusted(0, kPanel, 0, 0); }},
    {"short area", [](const QRect& s) { return QRect(s.x(), s.y() + kPanel, s.width(), 340); }},
};

void expectInside(const QRect& area, const QWidget& window) {
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << window.objectName().toStdString() << " at " << window.frameGeometry().x() << ","
        << window.frameGeometry().y() << " " << window.frameGeometry().width() << "x"
        << window.frameGeometry().height() << " in " << area.height();
}

TEST(WindowPlacement, TheScreenIsTheSmallScaledOne) {
    ASSERT_TRUE(kSmallScreen);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(screen.size(), QSize(911, 512));
}

TEST(WindowPlacement, EveryWindowLiesInsideTheAvailableAreaAndTheStatusAreaCanBeSeen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (const Area& row : kAreas) {
        SCOPED_TRACE(row.name);
        const QRect area = row.of(screen);
        ui::overrideAvailableArea(area);
        MainRig rig;
        ui::Tfrmmain& main = rig.open(true);
        expectInside(area, main);

        // The status texts are in the window, or reached by scrolling the client area.
        auto* scroll = main.findChild<QScrollArea*>("clientScroll");
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->isVisible(), area.height() < 400);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        for (QLabel* label : main.form().Panel1->findChildren<QLabel*>()) {
            SCOPED_TRACE(label->objectName().toStdString());
            EXPECT_TRUE(
                main.rect().contains(QRect(label->mapTo(&main, QPoint(0, 0)), label->size())));
            EXPECT_TRUE(scroll->viewport()->rect().contains(
                QRect(label->mapTo(scroll->viewport(), QPoint(0, 0)), label->size())));
        }

        ui::Tfrmlogin login(*rig.context, &main);
        ui::TForm2 registration(*rig.context, [] { return false; });
        ui::TForm3 recharge(*rig.context, [] { return false; });
        settings::ClientSettings options;
        ui::TForm7 advanced(
            *rig.context, options, [] { return false; }, nullptr);
        ui::TForm6 update(*rig.context);
        for (QWidget* window : std::initializer_list<QWidget*>{&login, &registration, &recharge,
                                                               &advanced, &update}) {
            window->show();
            expectInside(area, *window);
            window->hide();
        }
    }
    ui::overrideAvailableArea(std::nullopt);
}

TEST(WindowPlacement, ARestoredMainWindowStaysWhereTheUserPutItInsideTheArea) {
    const QRect area = QGuiApplication::primaryScreen()->geometry().adjusted(0, 0, 0, -kPanel);
    ui::overrideAvailableArea(area);
    MainRig rig;
    ui::Tfrmmain& main = rig.open(true);
    main.move(area.left(), area.top());
    main.hide();
    main.show();
    EXPECT_EQ(main.pos(), area.topLeft());
    // Moved off the bottom by hand, then hidden to the tray and restored: inside again.
    main.move(area.left() + 10, area.bottom());
    main.hide();
    main.show();
    EXPECT_EQ(main.x(), area.left() + 10);
    expectInside(area, main);
    ui::overrideAvailableArea(std::nullopt);
}

}  // namespace
}  // namespace norvak::test
