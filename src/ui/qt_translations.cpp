/*
 * Keeps at most one Qt translator installed for the whole run, in a function-local static. Each
 * call removes the previous one before installing another, so switching languages never stacks
 * translators.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "settings/languages.h"

namespace norvak::ui {

bool applyQtTranslations(int uiLanguage) {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // One translator for the program run, replaced at each language change.
    static QTranslator* translator = nullptr;
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
    }
    // English removes the old translator and installs none, leaving Qt's built-in texts.
    if (uiLanguage == settings::kLanguageEnglish) return true;
    const QString file =
        uiLanguage == settings::kLanguageTraditional ? "qtbase_zh_TW" : "qtbase_zh_CN";
    auto loaded = std::make_unique<QTranslator>();
    // On failure the old translator is already gone, so Qt's English shows, and unique_ptr frees
    // the unused translator.
    if (!loaded->load(file, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    translator = loaded.release();
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace norvak::ui
