// Start-up order: the main window (its creation reads the stored language, tests the default
// language file, prepares WorkDir), then the language chooser and the about box, both
// hidden; the event loop then shows the main window, whose first showing translates the
// interface and opens an archive named on the command line.
#include "shell/TForm1.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TForm1 form;
    if (form.creationFailed()) return 1;
    if (argc > 1) form.setCommandLineArgument(QString::fromLocal8Bit(argv[1]));
    form.show();
    return app.exec();
}
