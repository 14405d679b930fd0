// The close of Tfrmmain: the question and the option check (FormCloseQuery), then the
// close sequence (FormClose), which puts the computer's network configuration back and
// ends the program.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <QThread>
#include <filesystem>

#include "lines/line_list_controller.h"
#include "netconfig/network_configurator.h"
#include "netconfig/route_scripts.h"
#include "platform/dialogs.h"
#include "service/client_state.h"
#include "ui/main_window.h"
#include "ui/main_window_lines.h"
#include "ui/main_window_menus.h"
#include "ui/main_window_texts.h"
#include "ui/single_latency_window.h"
#include "ui/ui_context.h"

namespace norvak::ui {

void Tfrmmain::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool Tfrmmain::FormCloseQuery() {
    if (connected() &&
        !context_.dialogs.question(applicationTitle(), wording(main_texts::kCloseWhileConnected))) {
        showMinimized();
        return false;
    }
    // A failed check has shown its warning.
    return store_->CheckMainOptions(mainOptions());
}

void Tfrmmain::closeForTermination() {
    if (closing_ || terminating_) return;
    terminating_ = true;
    if (connection_) {  // past the login (before it nothing was changed)
        if (connected()) btn_disconnClick();
        FormClose();
    }
    // Ends every event loop, the login window's and a nested wait the signal came in
    // included, and makes later ones return at once: what was interrupted changes nothing
    // more (the network configurator is closed) and the program ends.
    QCoreApplication::exit(0);
}

void Tfrmmain::FormClose() {
    closing_ = true;
    // The selection and the options are saved only once the one-time initialisation has
    // loaded them: a close in the first second after the login would otherwise replace
    // the saved values with the controls' initial ones.
    if (context_.state.loggedIn && context_.state.mainInitPending == "1") {
        lines_->lineList().saveSelection();  // a refused write is swallowed
        store_->SaveMainOptions(mainOptions());
    }
    ReleaseHotKey();
    lines_->stopBatchLatencyTest();
    if (connection_) {
        runConnectionCloseSteps();  // service route, local block, DNS, hang-up, entry
    } else {
        network_->atClose();
    }
    menus_->RzTrayIcon1->hide();
    try {
        netconfig::deleteRouteScripts(
            std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
    } catch (const std::exception&) {
    }
    // The message loop ends with exit code 0 once the close has returned, also when
    // another top-level window (the single test window) is still open.
    lines_->singleLatencyWindow().close();
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
}

}  // namespace norvak::ui
