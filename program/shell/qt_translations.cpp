/*
 * Keeps at most one of Qt's own translators installed, chosen by the QtLocale tag of a language
 * file. Two function-local statics hold the installed translator and its locale between calls;
 * applyQtLocale replaces them and installedQtLocale reads the locale back.
 */
#include "shell/qt_translations.h"

#include "common/error.h"
#include "lang/extra_texts.h"
#include "lang/lang_file.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <memory>

namespace dravik::ui {

namespace {

std::unique_ptr<QTranslator>& installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

QString& installedLocale() {
    static QString locale;
    return locale;
}

// An Error while reading the tag gives an empty locale. So does a value that is not two or three
// letters, optionally followed by '_' or '-' and 2 to 8 letters or digits (pt_BR passes).
QString localeNamedBy(const std::string& langFilePath) {
    std::string text;
    try {
        text = ReadLangTag(langFilePath, std::string(kQtLocaleTag));
    } catch (const Error&) {
        return {};
    }
    const QString locale = QString::fromLatin1(text.data(), qsizetype(text.size())).trimmed();
    // Only a plain locale name may become part of a file name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})?$"));
    return plain.match(locale).hasMatch() ? locale : QString();
}

}  // namespace

QString applyQtLocale(const std::string& langFilePath) {
    const QString locale = localeNamedBy(langFilePath);
    // Asking again for the current locale, including empty while none is installed, changes
    // nothing.
    if (locale == installedLocale()) return locale;
    if (installed()) {
        // The translator leaves the application's list before it is freed, because until then the
        // application still points at it.
        QCoreApplication::removeTranslator(installed().get());
        installed().reset();
    }
    installedLocale().clear();
    if (locale.isEmpty()) return {};
    auto translator = std::make_unique<QTranslator>();
    // A failed load leaves no translator installed, and Qt's English texts in use.
    if (!translator->load(QStringLiteral("qt_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return {};
    QCoreApplication::installTranslator(translator.get());
    installed() = std::move(translator);
    installedLocale() = locale;
    return locale;
}

QString installedQtLocale() { return installedLocale(); }

}  // namespace dravik::ui
