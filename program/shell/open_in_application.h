// Entries opened in the desktop's own application for their type: each is written into a
// private temporary folder (the folder 0700, the file 0600, so nothing in it can be run), and
// handed to the desktop (Dialogs::openUrl). When the window gets the focus again, the files
// that changed since they were written or last asked about (size, time, inode or content:
// editors that save by renaming replace the file) are offered once for taking back into the
// archive. The folder goes when this object does (the program's end).
//
// One thread (the interface's).
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QTemporaryDir;

namespace dravik::ui {

class OpenedFiles {
public:
    OpenedFiles();
    ~OpenedFiles();

    // Writes `bytes` as `bareName` into a fresh folder and remembers it as the entry
    // `entryPath` (UTF-8, relative to the archive's top). The local path; empty on failure.
    QString place(const QString& entryPath, const QString& bareName, const QByteArray& bytes);

    struct Opened {
        QString entryPath;
        QString local;
    };
    // The files that changed since they were written or last returned here; each is returned
    // once per change.
    std::vector<Opened> changedSinceAsked();
    // The user took `local` back into the archive (or it was saved there): no longer pending.
    void takenBack(const QString& local);
    // Files that changed and were not taken back (asked about and declined, or not yet asked).
    std::vector<Opened> notTakenBack();
    // The archive's opened files belong to it alone: another archive starts afresh (the files
    // stay on disk until the program ends).
    void forgetAll();

private:
    struct Stamp {
        qint64 size = -1;
        qint64 mtimeNs = 0;
        quint64 inode = 0;
        QByteArray hash;
        bool operator==(const Stamp&) const = default;
    };
    struct Entry {
        Opened opened;
        Stamp written;  // as written, or as last taken back
        Stamp asked;    // as last offered
    };
    static Stamp stampOf(const QString& local);

    std::unique_ptr<QTemporaryDir> folder_;
    std::vector<Entry> entries_;
    int count_ = 0;
};

}  // namespace dravik::ui
