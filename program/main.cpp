// Start-up order: the main window (its creation reads the stored language, tests the default
// language file, prepares WorkDir), then the language chooser and the about box, both
// hidden; the event loop then shows the main window, whose first showing translates the
// interface and opens an archive named on the command line. The codec library is linked,
// so the program does not start without it.
#include "integration/Tlogoform.h"
#include "shell/TForm1.h"
#include "shell/TForm3.h"
#include "shell/lang_failure_box.h"
#include "shell/work_dir.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Dravik");
    QApplication::setOrganizationName("Morlenta");
    dravik::ui::install_lang_failure_box();

    auto form = std::make_unique<TForm1>();
    if (form->creationFailed()) return 1;
    if (argc > 1) form->setCommandLineArgument(QString::fromLocal8Bit(argv[1]));
    auto chooser = std::make_unique<TForm3>(*form);
    auto about = std::make_unique<Tlogoform>(*form);
    chooser->hide();
    about->hide();
    form->setSecondaryWindows(chooser.get(), about.get());

    form->show();
    app.exec();
    // Every way out has emptied WorkDir already; an ending by the session does it here.
    form->ClearWorkDir();
    about.reset();
    chooser.reset();
    form.reset();
    return 0;
}
