/*
 * Chooses the work folder from TMPDIR, creates it, and removes the non-folder entries directly
 * inside it using POSIX directory calls.
 */
#include "shell/work_dir.h"

#include "common/file_io.h"

#include <dirent.h>
#include <sys/stat.h>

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

void clear_work_dir(const QString& folder) {
    std::string path = QFile::encodeName(folder).toStdString();
    if (!path.empty() && path.back() != '/') path += '/';
    // An empty path reads the current directory.
    DIR* d = ::opendir(path.empty() ? "." : path.c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        const std::string file = path + e->d_name;
        struct stat st {};
        // lstat: a symbolic link is removed as a link, never followed.
        if (::lstat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) dravik::remove_file_quietly(file);
    }
    ::closedir(d);
}

}  // namespace dravik::ui
