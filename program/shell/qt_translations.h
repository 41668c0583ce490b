// Qt's own texts (file dialogs, the standard Yes/No/Cancel buttons) in the language of the
// interface. A language file names the locale of those texts in its header entry QtLocale
// ("de", "sk", ...); Qt's translations for it are loaded from Qt's translations folder
// (Debian: qt6-translations-l10n) and replace those of the previous language.
#pragma once

#include <QString>

#include <string>

namespace dravik::ui {

// Reads QtLocale from the language file at `langFilePath` (leniently: a file that cannot be
// read or lacks the entry counts as naming none) and installs Qt's translations for it. With
// no locale, an unusable one, or no translation for it, Qt's built-in English texts are used.
// Returns the locale whose translations are installed, or "" for English.
QString applyQtLocale(const std::string& langFilePath);

// The locale whose translations are installed now ("" for Qt's English).
QString installedQtLocale();

}  // namespace dravik::ui
