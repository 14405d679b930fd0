// The login, main, update and notice windows offscreen on the stand-in backend.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "devbackend/server/dev_backend.h"
#include "platform/shell.h"
#include "service/endpoints.h"
#include "settings/captions.h"
#include "settings/languages.h"
#include "ui/caption_applier.h"
#include "ui/html_view.h"
#include "ui/login_ui_fixture.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/notice_window.h"
#include "ui/start_sequence.h"
#include "ui/update_window.h"

namespace norvak::test {
namespace {

using settings::CaptionWindow;

// Registers the shared Qt environment while statics are initialised, so the QApplication exists
// before any test builds a widget; the pointer is kept only so that the call runs.
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Wraps std::string to QString (read as UTF-8) so that the expectations compare like types.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Each language gets a fresh rig, so the captions checked come from one change and are not left
// over from an earlier pass.
TEST(LoginWindow, LanguageChangeRelabelsBothWindows) {
    for (int item : {1, 2, 0}) {
        SCOPED_TRACE(item);
        UiRig rig;
        ui::Tfrmmain main(*rig.context);
        ui::Tfrmlogin login(*rig.context, &main);
        login.lang->setCurrentIndex(item);
        login.langChange();

        // The language list's items count from 0 and UiLanguage from 1: item 2 gives language 3.
        const int language = item + 1;
        EXPECT_EQ(rig.state.UiLanguage, language);
        // Each caption row names its window and control; the text found there must match the
        // table's caption for the chosen language.
        for (const auto& row : settings::captionRows()) {
            const QWidget& window =
                row.window == CaptionWindow::login ? static_cast<QWidget&>(login) : main;
            // Only tree-column rows name a column; every other row passes -1.
            int column = row.target == settings::CaptionTarget::treeColumn ? row.column : -1;
            EXPECT_EQ(
                ui::captionOf(
                    window, QString::fromUtf8(row.control.data(), int(row.control.size())), column),
                q(settings::captionFor(row, language)))
                << row.control;
        }
        // Both window titles follow the same language, including the main window that was never
        // shown.
        EXPECT_EQ(login.windowTitle(), q(settings::applicationTitle(language)));
        EXPECT_EQ(main.windowTitle(), q(settings::applicationTitle(language)));
    }
}

TEST(LoginWindow, TraditionalWelcomeIsTheConvertedTitle) {
    UiRig rig;
    ui::Tfrmmain main(*rig.context);
    ui::Tfrmlogin login(*rig.context, &main);
    login.lang->setCurrentIndex(2);
    login.langChange();
    // Language 3 shows the Simplified title run through ToTraditional, and the next line proves
    // that the conversion changed the text.
    EXPECT_EQ(login.Label3->text(), q(settings::ToTraditional("Norvak动态版 v2.0")));
    EXPECT_NE(login.Label3->text(), QString::fromUtf8("Norvak动态版 v2.0"));
    EXPECT_EQ(main.form().btn_conn->text(), q(settings::ToTraditional("启动连接")));

    login.langDblClick();  // from Traditional back to Simplified
    // Double-clicking moves to the next item and wraps after the last: item 2 goes to item 0
    // (language 1), then to item 1 (language 2, the English captions).
    EXPECT_EQ(login.lang->currentIndex(), 0);
    EXPECT_EQ(rig.state.UiLanguage, 1);
    login.langDblClick();
    EXPECT_EQ(rig.state.UiLanguage, 2);
    EXPECT_EQ(login.btn_login->text(), "Login");
}

// savelang "1" picks language 2; "x", "5" and "" leave UiLanguage at the state's 0 and keep the
// Simplified captions.
TEST(LoginWindow, CreationAppliesTheSavedChoices) {
    struct Row {
        const char* savelang;
        bool remember;
        int uiLanguage;
        const char* loginCaption;
        const char* user;
    };
    for (const Row& row :
         {Row{"1", true, 2, "Login", " bob "}, Row{"x", true, 0, "登  陆", " bob "},
          Row{"5", false, 0, "登  陆", ""}, Row{"", true, 0, "登  陆", " bob "}}) {
        SCOPED_TRACE(row.savelang);
        UiRig rig;
        rig.registry.writeFlag(platform::RegistryRoot::CurrentUser, "Software\\norvakredovi",
                               "savepassword", row.remember);
        rig.storeText("username", " bob ");
        // The password is stored protected by the rig's secret box, so FormCreate must unprotect
        // it; value() takes for granted that protect succeeded.
        rig.storeText("password", rig.secrets.protect("pw").value());
        rig.storeText("savelang", row.savelang);
        ui::Tfrmmain main(*rig.context);
        ui::Tfrmlogin login(*rig.context, &main);
        login.FormCreate();
        EXPECT_EQ(rig.state.UiLanguage, row.uiLanguage);
        EXPECT_EQ(login.btn_login->text(), QString::fromUtf8(row.loginCaption));
        EXPECT_EQ(login.chkpass->isChecked(), row.remember);
        EXPECT_EQ(login.edt_user->text(), QString::fromUtf8(row.user));
        // With the flag cleared, neither field is filled, even though a user name and a password
        // are stored.
        EXPECT_EQ(login.edt_pass->text(), row.remember ? "pw" : "");
    }
}

TEST(LoginWindow, LayoutAsDesigned) {
    UiRig rig;
    ui::Tfrmmain main(*rig.context);
    ui::Tfrmlogin login(*rig.context, &main);
    // These are fixed design values; the notice window tested below is given the same height, 323.
    EXPECT_EQ(login.size(), QSize(349, 323));
    EXPECT_TRUE(login.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(login.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(login.btn_login->isDefault());
    EXPECT_TRUE(login.btn_login->font().bold());
    EXPECT_TRUE(login.btn_exit->font().bold());
    EXPECT_EQ(login.edt_pass->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(login.chkstatus->isVisibleTo(&login));
    EXPECT_EQ(login.Timer1->interval(), 1000);
    // Timer1 is already running after construction, before any show or FormCreate.
    EXPECT_TRUE(login.Timer1->isActive());
    EXPECT_EQ(main.client()->size(), QSize(791, 603));
    // The main window's timers stay idle until it is shown or a login starts them.
    for (QTimer* timer : {main.mainshow, main.vercheck})
        EXPECT_FALSE(timer->isActive()) << timer->objectName().toStdString();
    EXPECT_EQ(main.vercheck->interval(), 15000);
    EXPECT_FALSE(main.form().btn_disconn->isEnabled());
}

TEST(LoginWindow, EnterInAFieldMakesOneAttempt) {
    UiRig rig;
    ui::Tfrmmain main(*rig.context);
    ui::Tfrmlogin login(*rig.context, &main);
    login.show();
    login.edt_user->setText("demo");
    // The user field is filled and the password is left empty, so each Enter makes an attempt that
    // ends in the missing-password warning.
    for (QLineEdit* field : {login.edt_user, login.edt_pass}) {
        field->setFocus();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
    }
    ASSERT_EQ(rig.dialogs.shown.size(), 2u);  // one warning per key press
    EXPECT_EQ(rig.dialogs.shown[0].text, "密码必须输入");
    // The caption is the Simplified title because no language was chosen.
    EXPECT_EQ(rig.dialogs.shown[0].caption, "Norvak动态版 v2.0");
    login.hide();
}

TEST(LoginWindow, NoticeWindowOpensBesideAndFollows) {
    UiRig rig;
    ui::Tfrmmain main(*rig.context);
    ui::Tfrmlogin login(*rig.context, &main);
    login.Timer1Timer();  // not visible yet: nothing, the timer keeps running
    EXPECT_EQ(login.noticeWindow(), nullptr);
    EXPECT_TRUE(login.Timer1->isActive());

    // With the login at (100, 80), the notice opens at (455, 80); after the move to (300, 40) it
    // must follow to (655, 40).
    login.move(100, 80);
    login.show();
    login.Timer1Timer();
    ASSERT_NE(login.noticeWindow(), nullptr);
    // "2" marks the notice as opened, and the timer is stopped so that it opens just once.
    EXPECT_EQ(login.noticeWindowShown, "2");
    EXPECT_FALSE(login.Timer1->isActive());
    EXPECT_EQ(login.noticeWindow()->pos(), login.pos() + QPoint(355, 0));
    EXPECT_EQ(login.noticeWindow()->size(), QSize(211, 323));
    login.move(300, 40);
    EXPECT_EQ(login.noticeWindow()->pos(), login.pos() + QPoint(355, 0));
    // Both windows have a close control only: no minimise, no maximise.
    for (QWidget* window :
         {static_cast<QWidget*>(&login), static_cast<QWidget*>(login.noticeWindow())}) {
        const Qt::WindowFlags flags = window->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint) << window->objectName().toStdString();
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << window->objectName().toStdString();
    }
    login.hide();
}

TEST(Program, EscapeEndsWithExitCodeZeroWithoutTheMainWindow) {
    UiRig rig;
    bool mainShown = false;
    // The step runs from every event loop, the login's modal loop included: it records any visible
    // main window, and once the login is the active modal widget it sends Escape and stops.
    whenReady([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ui::Tfrmmain*>(w) && w->isVisible()) mainShown = true;
        auto* login = qobject_cast<ui::Tfrmlogin*>(QApplication::activeModalWidget());
        if (!login) return false;
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(login, &esc);
        return true;
    });
    // runProgram returns only after the step has dismissed the login.
    EXPECT_EQ(ui::runProgram(*rig.context), 0);
    EXPECT_FALSE(rig.state.loggedIn);
    EXPECT_FALSE(mainShown);
}

TEST(Program, LoginThroughTheWindowShowsTheMainWindow) {
    UiRig rig;
    // savelang "1" selects English, which is why the labels and the title below are in English.
    rig.storeText("savelang", "1");
    QString userLabel, localIpLabel, title;
    bool loginSubmitted = false;
    // The step works in two phases: first it submits the credentials and returns false so that
    // polling goes on; later it reads the visible main window, closes it, and so lets runProgram
    // end.
    whenReady([&] {
        if (!loginSubmitted) {
            auto* login = qobject_cast<ui::Tfrmlogin*>(QApplication::activeModalWidget());
            if (!login) return false;
            login->edt_user->setText("demo");
            login->edt_pass->setText("demo123");
            login->btn_login->click();
            loginSubmitted = true;
            return false;
        }
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* main = qobject_cast<ui::Tfrmmain*>(w);
            if (!main || !main->isVisible()) continue;
            userLabel = main->form().userlabel->text();
            localIpLabel = main->form().localiplabel->text();
            title = main->windowTitle();
            main->close();
            return true;
        }
        return false;
    });
    EXPECT_EQ(ui::runProgram(*rig.context), 0);
    EXPECT_TRUE(rig.state.loggedIn);
    // In English the label shows the account's infoEn text, not its info.
    EXPECT_EQ(userLabel, QString::fromUtf8("UserName：demo  valid until 2027-12-31"));
    EXPECT_EQ(localIpLabel, QString::fromUtf8("Local IP：127.0.0.1"));
    EXPECT_EQ(title, "Norvak ADSL Client v2.0");
    // kUiTestData has a single area, so one area shows that the line list was loaded after the
    // login.
    EXPECT_EQ(rig.state.lineList.areas().size(), 1u);
}

TEST(UpdateWindow, ChoiceDecidesWhetherTheLoginGoesOn) {
    enum class Answer { download, later, closeControl };
    struct Row {
        const char* name;
        Answer answer;
        bool loggedIn;
    };
    for (const Row& row :
         {Row{"download", Answer::download, false}, Row{"later", Answer::later, true},
          Row{"close_control", Answer::closeControl, true}}) {
        SCOPED_TRACE(row.name);
        UiRig rig;
        // Language 2 is set before the windows are built, so the update window shows English
        // captions.
        rig.state.UiLanguage = 2;
        ASSERT_TRUE(rig.control->announceUpdate({"2.1", "1", "http://127.0.0.1:9/new.html"}));
        ui::Tfrmmain main(*rig.context);
        ui::Tfrmlogin login(*rig.context, &main);
        login.edt_user->setText("demo");
        login.edt_pass->setText("demo123");
        QStringList texts;
        // The update window is modal and runs its own loop inside btn_loginClick, so the answer
        // has to be queued before that call and given from inside that loop.
        whenReady([&] {
            auto* update = qobject_cast<ui::TForm6*>(QApplication::activeModalWidget());
            if (!update) return false;
            texts = {update->windowTitle(), update->sButton1->text(), update->sButton2->text()};
            if (row.answer == Answer::download) update->sButton1->click();
            if (row.answer == Answer::later) update->sButton2->click();
            if (row.answer == Answer::closeControl) update->close();
            return true;
        });
        login.btn_loginClick();
        EXPECT_EQ(texts, QStringList({"Update", "Download", "Cancel"}));
        EXPECT_EQ(rig.state.loggedIn, row.loggedIn);
        bool downloaded = row.answer == Answer::download;
        // Only Download sets the flag to "2" and passes the address to the shell; Later and the
        // close control let the login go on.
        EXPECT_EQ(rig.context->updateDownloadChosen, downloaded ? "2" : "");
        EXPECT_EQ(rig.shell.opened, downloaded
                                        ? std::vector<std::string>{"http://127.0.0.1:9/new.html"}
                                        : std::vector<std::string>{});
        // vercheck runs afterwards whatever the answer was.
        EXPECT_TRUE(main.vercheck->isActive());
    }
}

// 在线购买 and 联系客服 open the service's pages in the browser; where no browser can be
// started, a message gives the address to open by hand.
TEST(LoginWindow, WebSiteButtonsOpenThePageOrGiveItsAddress) {
    // Reports every openUrl as failed, to cover a system where no browser starts.
    struct NoBrowser : platform::Shell {
        bool openUrl(const std::string&) override { return false; }
    };
    // Each row pairs a handler, called through a member-function pointer, with the path that it
    // should append to the web site address.
    const struct {
        const char* name;
        void (ui::Tfrmlogin::*click)();
        std::string_view page;
    } buttons[] = {{"sButton3", &ui::Tfrmlogin::sButton3Click, service::paths::kBuyPage},
                   {"sButton4", &ui::Tfrmlogin::sButton4Click, service::paths::kContactPage}};
    for (const auto& button : buttons) {
        for (bool browser : {true, false}) {
            SCOPED_TRACE(std::string(button.name) + (browser ? " browser" : " no browser"));
            UiRig rig;
            NoBrowser none;
            // The context is built by hand so that the shell can be swapped; its other parts are
            // those of the rig.
            ui::UiContext context{rig.state,
                                  rig.registry,
                                  rig.http,
                                  rig.dialogs,
                                  browser ? static_cast<platform::Shell&>(rig.shell)
                                          : static_cast<platform::Shell&>(none),
                                  rig.secrets,
                                  rig.backend.endpoints(),
                                  {},
                                  {}};
            context.ports = &rig.ports;
            ui::Tfrmmain main(context);
            ui::Tfrmlogin login(context, &main);
            (login.*button.click)();
            const std::string url = context.endpoints.webSite + std::string(button.page);
            // When NoBrowser is used, rig.shell is never called and its list stays empty.
            EXPECT_EQ(rig.shell.opened,
                      browser ? std::vector<std::string>{url} : std::vector<std::string>{});
            if (browser) {
                EXPECT_TRUE(rig.dialogs.shown.empty());
            } else {
                ASSERT_EQ(rig.dialogs.shown.size(), 1u);
                EXPECT_EQ(rig.dialogs.shown[0].text,
                          "无法打开网页浏览器。请在浏览器中手动打开以下地址：\n" + url);
            }
        }
    }
}

// Waits for the view's next pageLoaded; false when none came within 10 s.
bool waitForPage(ui::HtmlView& view, bool& ok) {
    QEventLoop loop;
    bool loaded = false;
    auto connection = QObject::connect(&view, &ui::HtmlView::pageLoaded, [&](bool result) {
        loaded = true;
        ok = result;
        loop.quit();
    });
    // Parented to the loop, the timeout dies with it and cannot quit a later loop.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(connection);
    return loaded;
}

TEST(HtmlView, LoadsInTheBackgroundAndStaysEmptyWhenUnreachable) {
    UiRig rig;
    devbackend::ScriptedReply hang;
    hang.exchange = "page";
    hang.kind = devbackend::ScriptedReply::Kind::hang;
    // Scripts the backend to hold the page exchange without replying.
    ASSERT_TRUE(rig.control->script(hang));
    ui::HtmlView view;
    const std::string page =
        "http://" + rig.backend.host(devbackend::Role::check) + "/norvakclient02/top.htm";
    view.navigate(page);  // the backend never answers: navigate returned all the same
    EXPECT_TRUE(view.loading());

    // Waits up to 500 rounds of 10 ms for the backend to record a request, so that the hanging
    // load has really reached it before it is replaced.
    for (int i = 0; i < 500 && rig.control->requests().value().empty(); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    view.navigate(page);  // abandons the hanging load
    bool ok = false;
    // The second request is expected to be answered, and the page text to arrive.
    ASSERT_TRUE(waitForPage(view, ok));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(view.toPlainText().contains(QString::fromUtf8("动态IP加速")));

    // Port 1 on loopback has no listener, so the load fails: pageLoaded reports false and the view
    // is left empty.
    view.navigate("http://127.0.0.1:1/norvakclient02/top.htm");
    ASSERT_TRUE(waitForPage(view, ok));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(view.toPlainText().isEmpty());
}

TEST(MainWindow, OneTimeInitialisationRunsOnce) {
    UiRig rig;
    // The initialisation contacts the backend's check host, so primaryHost must point at it.
    rig.state.primaryHost = rig.backend.host(devbackend::Role::check);
    ui::Tfrmmain main(*rig.context);
    main.show();
    EXPECT_EQ(rig.state.mainInitPending, "2");
    EXPECT_TRUE(main.mainshow->isActive());
    EXPECT_EQ(main.mainshow->interval(), 1000);
    // Called directly instead of waiting 1000 ms; it moves the state from "2" to "1", stops the
    // timer and sets a 32-character connectKeyA.
    main.mainshowTimer();
    EXPECT_EQ(rig.state.mainInitPending, "1");
    EXPECT_FALSE(main.mainshow->isActive());
    EXPECT_EQ(rig.state.connectKeyA.size(), 32u);
    EXPECT_EQ(main.lines().linelabel->text(), QString::fromUtf8("当前节点："));
    main.hide();
    // Showing again with the state at "1" does not restart the timer, so the initialisation runs
    // once per window.
    main.show();
    EXPECT_EQ(rig.state.mainInitPending, "1");
    EXPECT_FALSE(main.mainshow->isActive());
}

}  // namespace
}  // namespace norvak::test
