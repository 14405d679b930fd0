#include "ui/start_sequence.h"

#include <QApplication>

#include "service/client_state.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/page_resources.h"
#include "ui/qt_translations.h"
#include "ui/ui_context.h"

namespace norvak::ui {

int runProgram(UiContext& context, CloseRequest* closeRequest) {
    applyQtTranslations(context.state.UiLanguage);  // Chinese until a language is chosen
    // Outlives every window and ends before the ports.
    PageResources pageResources(context.http);
    context.pageResources = &pageResources;
    struct Detach {
        UiContext& context;
        ~Detach() { context.pageResources = nullptr; }
    } detach{context};
    // The login window is shown first; the rest of the main window is built after it.
    Tfrmmain mainWindow(context, Tfrmmain::Build::AfterLogin);
    struct Redirect {
        CloseRequest* request;
        CloseRequest previous;
        ~Redirect() {
            if (request) *request = previous;
        }
    } redirect{closeRequest, closeRequest ? *closeRequest : CloseRequest{}};
    if (closeRequest) *closeRequest = [&mainWindow] { mainWindow.closeForTermination(); };
    if (!mainWindow.FormCreate()) return 0;  // the close of the main window ends the process

    // Created hidden; its creation re-reads the saved language and applies it. Its notice
    // timer ticks without effect while it stays hidden.
    Tfrmlogin hiddenLogin(context, &mainWindow);
    hiddenLogin.FormCreate();

    mainWindow.show();
    QApplication::exec();
    return 0;
}

}  // namespace norvak::ui
