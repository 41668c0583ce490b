/*
 * Runs the association command. It asks for confirmation, writes each file-type group in order,
 * and then refreshes the desktop caches. It reports success, or the first thrown Error, in a
 * message box.
 */
#include "integration/association.h"

#include "common/error.h"
#include "integration/xdg_association.h"
#include "shell/TForm1.h"
#include "shell/chrome_pictures.h"
#include "shell/dialogs.h"

#include <QApplication>

namespace dravik::integration {

QImage associationIcon() { return ui::emblem_picture(48).toImage(); }

void asociaciaExecute(TForm1& main, const QString& programPath) {
    using ui::BoxButtons;
    using ui::BoxIcon;
    if (ui::dialogs().messageBox(&main, main.tr_tag("Dialog_Associate"), main.tr_tag("Dialog_AssociateQ"),
                                 BoxIcon::Question, BoxButtons::YesNo) != ui::BoxAnswer::Yes)
        return;

    // An empty path registers the running executable itself.
    const QString program = programPath.isEmpty() ? QApplication::applicationFilePath() : programPath;
    const XdgPlaces places = XdgPlaces::fromEnvironment();
    try {
        const QImage icon = associationIcon();
        for (const FileTypeGroup& group : fileTypeGroups()) writeFileTypeGroup(group, program, icon, places);
        // Reached only after every group is written; a thrown Error skips both the cache refresh
        // and the success message.
        refreshDesktopCaches(places);
    } catch (const Error& error) {
        ui::dialogs().messageBox(&main, QStringLiteral("Error"), QString::fromStdString(error.what()), BoxIcon::Error,
                                 BoxButtons::Ok);
        return;
    }
    // A main window without a title still gives the box a name.
    const QString title = main.windowTitle().isEmpty() ? QStringLiteral("Dravik") : main.windowTitle();
    ui::dialogs().messageBox(&main, title, main.tr_tag("Dialog_AllDone"), BoxIcon::None, BoxButtons::Ok);
}

}  // namespace dravik::integration
