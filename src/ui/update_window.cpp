/*
 * A fixed-size dialog that stays on top, with a red word-wrapped notice and two buttons placed by
 * pixel. Its texts are picked from the language in the shared client state each time it is shown,
 * and then fitInsideScreen sizes and places it. Download opens the state's update address through
 * openExternalPage, records the choice in the shared context and closes. The other button only
 * closes.
 */
#include "ui/update_window.h"

#include <QLabel>
#include <QPushButton>

#include "service/client_state.h"
#include "settings/languages.h"
#include "ui/external_page.h"
#include "ui/screen_placement.h"
#include "ui/ui_context.h"
#include "ui/widget_placement.h"

namespace norvak::ui {

namespace {
using settings::Wording;
// Each Wording lists the Chinese text first and the English second. PickWording chooses between
// them by the language number.
constexpr Wording kCaption{"软件更新", "Update"};
constexpr Wording kText{"已经有新版，请立即下载更新，否则可能无法使用",
                        "There have been updated version, the old version may not be available, "
                        "we strongly recommend that you download the latest version"};
constexpr Wording kDownload{"立即下载", "Download"};
constexpr Wording kLater{"下次再说", "Cancel"};
}  // namespace

TForm6::TForm6(UiContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      context_(context) {
    setObjectName("TForm6");
    // This is the designed size. Because the controls sit at fixed pixels, fitInsideScreen may
    // move them into a scroll area on a screen too short for it.
    setFixedSize(379, 94);
    sLabel1 = new QLabel(this);
    sLabel1->setObjectName("sLabel1");
    // Plain text, so the notice is never read as rich text.
    sLabel1->setTextFormat(Qt::PlainText);
    sLabel1->setGeometry(8, 6, 363, 44);
    sLabel1->setWordWrap(true);
    setTextColour(sLabel1, Qt::red);
    sButton1 = new QPushButton(this);
    sButton1->setObjectName("sButton1");
    sButton1->setGeometry(88, 58, 90, 26);
    sButton2 = new QPushButton(this);
    sButton2->setObjectName("sButton2");
    sButton2->setGeometry(200, 58, 90, 26);
    connect(sButton1, &QPushButton::clicked, this, &TForm6::sButton1Click);
    connect(sButton2, &QPushButton::clicked, this, &TForm6::sButton2Click);
    FormShow();
}

void TForm6::showEvent(QShowEvent* event) {
    // The texts are refreshed before the base handler and the placement run, so the language in
    // effect at this show is the one displayed.
    FormShow();
    QDialog::showEvent(event);
    fitInsideScreen(*this);  // in the middle of the screen's available area
}

void TForm6::FormShow() {
    int language = context_.state.UiLanguage;
    setWindowTitle(QString::fromStdString(settings::PickWording(language, kCaption)));
    sLabel1->setText(QString::fromStdString(settings::PickWording(language, kText)));
    sButton1->setText(QString::fromStdString(settings::PickWording(language, kDownload)));
    sButton2->setText(QString::fromStdString(settings::PickWording(language, kLater)));
}

void TForm6::sButton1Click() {
    openExternalPage(context_, context_.state.updateUrl);
    // Only this button writes the value. Closing by the other button or by the title bar leaves
    // whatever an earlier Download set.
    context_.updateDownloadChosen.assign(1, '2');  // "2"
    close();
}

void TForm6::sButton2Click() {
    close();
}

}  // namespace norvak::ui
