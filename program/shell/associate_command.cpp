/*
 * Asks a Yes/No question, then registers the program as the desktop handler of each file type
 * group from fileTypeGroups(), using the emblem picture as the icon, and refreshes the desktop
 * caches. The first error stops the command with an error box; otherwise a confirmation follows.
 */
#include "shell/associate_command.h"

#include "common/error.h"
#include "integration/xdg_association.h"
#include "shell/chrome_pictures.h"
#include "shell/dialogs.h"
#include "shell/window_services.h"

#include <QApplication>
#include <QWidget>

namespace dravik::ui {

using integration::FileTypeGroup;
using integration::fileTypeGroups;
using integration::refreshDesktopCaches;
using integration::writeFileTypeGroup;
using integration::XdgPlaces;

QImage associationIcon() { return emblem_picture(48).toImage(); }

void associateFileTypes(WindowServices& main, const QString& programPath) {
    if (dialogs().messageBox(&main.window(), main.langText("Dialog_Associate"), main.langText("Dialog_AssociateQ"),
                                 BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
        return;

    // An empty path means the running executable.
    const QString program = programPath.isEmpty() ? QApplication::applicationFilePath() : programPath;
    const XdgPlaces places = XdgPlaces::fromEnvironment();
    try {
        const QImage icon = associationIcon();
        for (const FileTypeGroup& group : fileTypeGroups()) writeFileTypeGroup(group, program, icon, places);
        refreshDesktopCaches(places);
    } catch (const Error& error) {
        dialogs().messageBox(&main.window(), QStringLiteral("Error"), QString::fromStdString(error.what()), BoxIcon::Error,
                                 BoxButtons::Ok);
        return;
    }
    // A window without a title gives "Dravik" as the confirmation's title.
    const QString title = main.window().windowTitle().isEmpty() ? QStringLiteral("Dravik") : main.window().windowTitle();
    dialogs().messageBox(&main.window(), title, main.langText("Dialog_AllDone"), BoxIcon::None, BoxButtons::Ok);
}

}  // namespace dravik::ui
