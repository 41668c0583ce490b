#include "shell/work_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dravik::ui {

QString work_dir_for_environment() {
    QString temp = qEnvironmentVariable("TMPDIR");
    if (temp.isEmpty()) temp = "/tmp";
    while (temp.size() > 1 && temp.endsWith('/')) temp.chop(1);
    if (temp == "/") temp.clear();
    return temp + "/$FS$TMP$/";
}

void make_work_dir(const QString& folder) { QDir().mkpath(folder); }

void clear_work_dir(const QString& folder) {
    const QByteArray dir = QFile::encodeName(folder);
    DIR* d = ::opendir(dir.constData());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir.toStdString();
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) continue;
        ::unlink(path.c_str());  // a failed deletion is ignored
    }
    ::closedir(d);
}

}  // namespace dravik::ui
