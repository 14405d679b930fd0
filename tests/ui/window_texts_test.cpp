// Texts that fit and read right: every caption of the login and main windows fits its
// control in each language without running into a neighbour, long status lines are cut
// short instead of overflowing, and Qt's own buttons speak the interface language.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <map>
#include <set>

#include "connection/connection_texts.h"
#include "devbackend/server/dev_backend.h"
#include "ui/caption_fit.h"
#include "ui/elided_label.h"
#include "ui/login_ui_fixture.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/qt_dialogs.h"

namespace norvak::test {
namespace {

const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

std::string nameOf(const QWidget* widget) {
    return widget->objectName().toStdString() + " \"" +
           (qobject_cast<const QLabel*>(widget)
                ? qobject_cast<const QLabel*>(widget)->text()
                : qobject_cast<const QAbstractButton*>(widget)->text())
               .toStdString() +
           "\"";
}

// Every shown caption of `window` fits its control, inside its parent, over no sibling, in
// the font the design gives it: the captions of one group keep one size.
void expectCaptionsFit(const QWidget& window) {
    std::map<const QWidget*, std::set<int>> sizes;  // parent -> sizes of its plain captions
    for (QWidget* control : window.findChildren<QWidget*>()) {
        const QWidget* parent = control->parentWidget();
        if (!control->isVisibleTo(&window) || control->x() >= parent->width()) continue;
        const int needed = ui::captionWidthNeeded(*control);
        if (needed == 0) continue;
        const QString text = qobject_cast<QLabel*>(control)
                                 ? qobject_cast<QLabel*>(control)->text()
                                 : qobject_cast<QAbstractButton*>(control)->text();
        if (!ui::captionWrapped(*control)) {
            EXPECT_LE(QFontMetrics(control->font()).horizontalAdvance(text), control->width())
                << nameOf(control);
        } else {
            EXPECT_GE(control->height(), 2 * QFontMetrics(control->font()).lineSpacing())
                << nameOf(control);
        }
        EXPECT_LE(needed, control->width()) << nameOf(control);
        EXPECT_LE(control->geometry().right(), parent->width() - 1) << nameOf(control);
        EXPECT_LE(control->geometry().bottom(), parent->height() - 1) << nameOf(control);
        for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling == control || !sibling->isVisibleTo(&window)) continue;
            EXPECT_FALSE(control->geometry().intersects(sibling->geometry()))
                << nameOf(control) << " over " << sibling->objectName().toStdString();
        }
        if (!control->font().bold()) sizes[parent].insert(control->font().pixelSize());
    }
    for (const auto& [parent, inGroup] : sizes)
        EXPECT_EQ(inGroup.size(), 1u) << parent->objectName().toStdString();
}

TEST(WindowTexts, CaptionsFitInEveryLanguage) {
    for (int item : {-1, 0, 1, 2, 0}) {  // -1: the designed captions
        SCOPED_TRACE(item);
        UiRig rig;
        ui::Tfrmmain main(*rig.context);
        ui::Tfrmlogin login(*rig.context, &main);
        if (item >= 0) {
            login.lang->setCurrentIndex(item);
            login.langChange();
        }
        expectCaptionsFit(login);
        expectCaptionsFit(main);
        // The login fields of one column start together, equally wide where designed so.
        EXPECT_EQ(login.edt_pass->x(), login.edt_user->x());
        EXPECT_EQ(login.lang->x(), login.edt_user->x());
        EXPECT_EQ(login.edt_pass->width(), login.edt_user->width());
        EXPECT_GE(login.edt_user->x(), login.sLabel1->geometry().right());
        // The line tree and the news page give the groups above them their room.
        for (QWidget* below : {static_cast<QWidget*>(main.lines().vt1),
                               static_cast<QWidget*>(main.lines().linenametxt)})
            EXPECT_GT(below->y(), main.form().GroupBox2->geometry().bottom());
        EXPECT_GT(main.findChild<QWidget*>("web2")->y(),
                  main.findChild<QWidget*>("sGroupBox1")->geometry().bottom());
        if (item == 0) {  // Chinese keeps the design's places
            EXPECT_EQ(main.form().sCheckBox1->geometry(), QRect(195, 45, 90, 20));
            EXPECT_EQ(login.btn_login->geometry(), QRect(38, 255, 110, 35));
        }
    }
}

TEST(WindowTexts, LongStatusLinesAreCutShortWithTheirWholeTextAsTooltip) {
    UiRig rig;
    ui::Tfrmmain main(*rig.context);
    ASSERT_TRUE(ui::elidesText(*main.form().statuslabel));
    ASSERT_TRUE(ui::elidesText(*main.form().userlabel));
    const QString longText = QString(
                                 "network quality is poor, please try connecting again or "
                                 "try again later; ")
                                 .repeated(3);
    main.form().statuslabel->setText(longText);
    const QRect designed = main.form().statuslabel->geometry();
    main.form().statuslabel->grab();  // paints
    EXPECT_EQ(main.form().statuslabel->geometry(), designed);
    EXPECT_EQ(main.form().statuslabel->toolTip(), longText);
    EXPECT_EQ(main.form().statuslabel->text(), longText);
    main.form().statuslabel->setText("Disconnected");
    main.form().statuslabel->grab();
    EXPECT_TRUE(main.form().statuslabel->toolTip().isEmpty());
}

// Each status text has a place of its own in the status panel: no two labels share space,
// and the connection's failure texts are shown whole in every language.
TEST(WindowTexts, StatusTextsNeverShareAPlace) {
    for (int item : {0, 1, 2}) {
        SCOPED_TRACE(item);
        UiRig rig;
        ui::Tfrmmain main(*rig.context);
        ui::Tfrmlogin login(*rig.context, &main);
        login.lang->setCurrentIndex(item);
        login.langChange();
        const QList<QLabel*> labels =
            main.form().Panel1->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        ASSERT_GE(labels.size(), 6);
        for (QLabel* one : labels) {
            for (QLabel* other : labels) {
                EXPECT_TRUE(one == other || !one->geometry().intersects(other->geometry()))
                    << one->objectName().toStdString() << " and "
                    << other->objectName().toStdString();
            }
        }
        namespace texts = connection::texts;
        const std::pair<QLabel*, const settings::Wording*> shownWhole[] = {
            {main.form().statuslabel, &texts::kNetworkPoor},
            {main.form().statuslabel, &texts::kConnectFailed},
            {main.form().statuslabel, &texts::kDialTimedOut},
            {main.form().protocollabel, &texts::kProtocolModeOne},
            {main.form().protocollabel, &texts::kProtocolModeTwo},
        };
        for (const auto& [label, text] : shownWhole) {
            const QString shown = QString::fromStdString(settings::PickWording(item + 1, *text));
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(shown), label->width())
                << shown.toStdString();
        }
    }
}

// A message box with a short text is still wide enough for its caption (the application
// title), which its title bar would otherwise cut short.
TEST(WindowTexts, MessageBoxesAreWideEnoughForTheirCaption) {
    for (int language : {1, 2, 3}) {
        SCOPED_TRACE(language);
        const QString title = QString::fromStdString(settings::applicationTitle(language));
        int width = 0;
        QFont titleFont;
        whenReady([&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return false;
            width = box->width();
            titleFont = box->font();
            box->accept();
            return true;
        });
        ui::QtDialogs().warning(title.toStdString(), "OK");
        titleFont.setBold(true);
        EXPECT_GE(width, QFontMetrics(titleFont).horizontalAdvance(title) + 100);
    }
}

TEST(WindowTexts, QtStandardButtonsSpeakTheInterfaceLanguage) {
    struct Row {
        int item;
        const char* yes;
        const char* ok;
    };
    for (const Row& row : {Row{0, "是", "确定"}, Row{1, "&Yes", "OK"}, Row{2, "是", "確定"}}) {
        SCOPED_TRACE(row.item);
        UiRig rig;
        ui::Tfrmmain main(*rig.context);
        ui::Tfrmlogin login(*rig.context, &main);
        login.lang->setCurrentIndex(row.item);
        login.langChange();
        const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
        const QString ok = QCoreApplication::translate("QPlatformTheme", "OK");
        EXPECT_TRUE(yes.contains(QString::fromUtf8(row.yes))) << yes.toStdString();
        EXPECT_TRUE(ok.contains(QString::fromUtf8(row.ok))) << ok.toStdString();
    }
}

}  // namespace
}  // namespace norvak::test
