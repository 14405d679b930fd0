/*
 * Opens a page through the shell port. Where that fails, a message in the current language gives
 * the address to open by hand.
 */
#include "ui/external_page.h"

#include <QString>

#include "platform/dialogs.h"
#include "platform/shell.h"
#include "service/client_state.h"
#include "settings/languages.h"
#include "ui/ui_context.h"
#include "ui/window_texts.h"

namespace norvak::ui {

bool openExternalPage(UiContext& context, const std::string& url) {
    if (context.shell.openUrl(url)) return true;
    const int language = context.state.UiLanguage.load();
    const QString text =
        QString::fromStdString(settings::PickWording(language, window_texts::kNoBrowser))
            .arg(QString::fromStdString(url));
    context.dialogs.message(settings::applicationTitle(language), text.toStdString());
    return false;
}

}  // namespace norvak::ui
