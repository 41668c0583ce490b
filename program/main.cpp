// Start-up order: the main window (its creation reads the stored language, tests the default
// language file, prepares WorkDir), then the language chooser and the about box, both
// hidden; the event loop then shows the main window, whose first showing translates the
// interface and opens an archive named on the command line. The codec library is linked,
// so the program does not start without it.
#include "shell/about_box.h"
#include "shell/lang_failure_box.h"
#include "shell/language_chooser.h"
#include "shell/main_window.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dravik");
    QApplication::setOrganizationName("Morlenta");
    dravik::ui::install_lang_failure_box();

    auto window = std::make_unique<dravik::ui::MainWindow>();
    if (window->creationFailed()) return 1;
    if (argc > 1) window->setCommandLineArgument(QString::fromLocal8Bit(argv[1]));
    auto chooser = std::make_unique<dravik::ui::LanguageChooser>(*window);
    auto about = std::make_unique<dravik::ui::AboutBox>(*window);
    chooser->hide();
    about->hide();
    window->setSecondaryWindows(chooser.get(), about.get());

    window->show();
    app.exec();
    // Every way out has emptied WorkDir already; an ending by the session does it here.
    window->ClearWorkDir();
    about.reset();
    chooser.reset();
    window.reset();
    return 0;
}
