// Screenshots of the login and main windows in the three interface languages for the
// README, taken by scripts/screenshots under Xvfb into NORVAK_SCREENSHOT_DIR; under ctest
// they go to a temporary folder, which still proves that both windows draw after a login.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "devbackend/server/dev_backend.h"
#include "support/temp_dir.h"
#include "ui/html_view.h"
#include "ui/login_ui_fixture.h"
#include "ui/login_window.h"
#include "ui/main_window.h"

namespace norvak::test {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Processes events until `done` or `limitMs` passed.
void settle(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(Screenshots, LoginAndMainWindowInEachLanguage) {
    TempDir temporary;
    const char* given = std::getenv("NORVAK_SCREENSHOT_DIR");
    const std::string dir = given ? std::string(given) : temporary.path().string();
    std::string data = kUiTestData;
    if (const char* demo = std::getenv("NORVAK_DEMO_DATA")) {
        std::ifstream in(demo);
        std::stringstream content;
        content << in.rdbuf();
        data = content.str();
    }
    // The interface languages by their item in the language list, and the files' suffix.
    const std::pair<int, const char*> languages[] = {{0, ""}, {1, "-en"}, {2, "-tw"}};
    for (const auto& [item, suffix] : languages) {
        SCOPED_TRACE(item);
        UiRig rig;
        devbackend::DevBackend demoBackend(devbackend::parseBackendData(data),
                                           devbackend::BackendPorts{0, 0, 0, 0});
        demoBackend.start();
        rig.context->endpoints = demoBackend.endpoints();
        const QString name = QString::fromStdString(dir) + "/%1-window" + suffix + ".png";

        ui::Tfrmmain main(*rig.context);
        ui::Tfrmlogin login(*rig.context, &main);
        login.FormCreate();
        login.lang->setCurrentIndex(item);
        login.langChange();
        login.edt_user->setText("demo");
        login.edt_pass->setText("demo123");
        login.show();
        settle([&] { return !login.wb1->loading(); }, 3000);
        settle([] { return false; }, 300);
        ASSERT_TRUE(login.grab().save(name.arg("login")));

        login.btn_loginClick();
        ASSERT_TRUE(rig.state.loggedIn);
        main.show();
        settle([&] { return rig.state.mainInitPending == "1"; }, 3000);
        settle([&] { return !main.form().web1->loading() && !main.form().web2->loading(); }, 3000);
        settle([] { return false; }, 300);
        ASSERT_TRUE(main.grab().save(name.arg("main")));
    }
}

}  // namespace
}  // namespace norvak::test
