/*
 * Switches the interface language. It stores the language in the client state and reloads Qt's
 * translations. It then recaptions and retitles the given login window and, when one is given, the
 * main window. fitCaptions runs after applyCaptions, so it fits the new texts.
 */
#include "ui/language_change.h"

#include "service/client_state.h"
#include "settings/captions.h"
#include "settings/languages.h"
#include "ui/caption_applier.h"
#include "ui/caption_fit.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/qt_translations.h"
#include "ui/ui_context.h"

namespace norvak::ui {

void changeLanguage(UiContext& context, Tfrmlogin& runner, Tfrmmain* mainWindow, int item) {
    if (item < 0) return;
    // Item 1 is English and 2 Traditional; 0 or any other non-negative item is Simplified.
    const int language = item == 1   ? settings::kLanguageEnglish
                         : item == 2 ? settings::kLanguageTraditional
                                     : settings::kLanguageSimplified;
    context.state.UiLanguage = language;
    applyQtTranslations(language);
    const QString title = QString::fromStdString(settings::applicationTitle(language));

    applyCaptions(runner, settings::CaptionWindow::login, language);
    fitCaptions(runner);
    runner.setWindowTitle(title);
    // English and Traditional also retitle the other login window, when it exists.
    if (language != settings::kLanguageSimplified) {
        for (const auto& other : context.loginWindows)
            if (other && other != &runner) other->setWindowTitle(title);
    }
    if (mainWindow) {
        applyCaptions(*mainWindow, settings::CaptionWindow::main, language);
        fitCaptions(*mainWindow);
        mainWindow->setWindowTitle(title);
    }
}

}  // namespace norvak::ui
