/*
 * Tracks files written to a private temporary folder for opening elsewhere and reports which of
 * them changed. place writes a file and stores its stamp twice: once as written and once as last
 * asked. changedSinceAsked compares each file's current stamp with the asked one, so every change
 * is reported once. takenBack resets both stamps, and notTakenBack lists the files whose current
 * stamp differs from the written one.
 */
#include "shell/open_in_application.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace dravik::ui {

OpenedFiles::OpenedFiles() = default;
OpenedFiles::~OpenedFiles() = default;

OpenedFiles::Stamp OpenedFiles::stampOf(const QString& local) {
    Stamp s;
    struct stat st {};
    // A failed stat, as for a deleted file, leaves size at -1, which the callers below treat as a
    // missing file and skip.
    if (::stat(QFile::encodeName(local).constData(), &st) != 0) return s;
    s.size = st.st_size;
    s.mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    QFile f(local);
    if (f.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // The hash catches an edit that keeps the size and time; a file that cannot be opened
        // keeps an empty hash.
        hash.addData(&f);
        s.hash = hash.result();
    }
    return s;
}

QString OpenedFiles::place(const QString& entryPath, const QString& bareName, const QByteArray& bytes) {
    if (!folder_) {
        // QTemporaryDir makes its folder 0700.
        folder_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/dravik-open-XXXXXX");
        if (!folder_->isValid()) {
            folder_.reset();
            return {};
        }
    }
    // A folder per opening, so two entries of one name never meet.
    const QString dir = folder_->path() + "/" + QString::number(++count_);
    if (!QDir().mkdir(dir)) return {};
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString local = dir + "/" + bareName;
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const Stamp stamp = stampOf(local);
    entries_.push_back({{entryPath, local}, stamp, stamp});
    return local;
}

std::vector<OpenedFiles::Opened> OpenedFiles::changedSinceAsked() {
    std::vector<Opened> out;
    for (Entry& e : entries_) {
        const Stamp now = stampOf(e.opened.local);
        // Skipped when the file is gone or unchanged since it was last offered.
        if (now.size < 0 || now == e.asked) continue;
        e.asked = now;
        // A file back in its written state has its asked stamp updated but is not offered.
        if (now == e.written) continue;
        out.push_back(e.opened);
    }
    return out;
}

void OpenedFiles::takenBack(const QString& local) {
    for (Entry& e : entries_)
        if (e.opened.local == local) e.written = e.asked = stampOf(local);
}

std::vector<OpenedFiles::Opened> OpenedFiles::notTakenBack() {
    std::vector<Opened> out;
    for (const Entry& e : entries_) {
        const Stamp now = stampOf(e.opened.local);
        if (now.size >= 0 && !(now == e.written)) out.push_back(e.opened);
    }
    return out;
}

void OpenedFiles::forgetAll() { entries_.clear(); }

}  // namespace dravik::ui
