#include "shell/work_dir.h"

#include "pieces/work_folder.h"

#include <QDir>
#include <QFile>
#include <QtGlobal>

namespace dravik::ui {

QString work_dir_for_environment() {
    QString temp = qEnvironmentVariable("TMPDIR");
    if (temp.isEmpty()) temp = "/tmp";
    while (temp.size() > 1 && temp.endsWith('/')) temp.chop(1);
    if (temp == "/") temp.clear();
    return temp + "/$FS$TMP$/";
}

void make_work_dir(const QString& folder) { QDir().mkpath(folder); }

void clear_work_dir(const QString& folder) { dravik::WorkFolder(QFile::encodeName(folder).toStdString()).clear(); }

}  // namespace dravik::ui
