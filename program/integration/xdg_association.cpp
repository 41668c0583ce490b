/*
 * Writes the per-user freedesktop.org files that bind the two archive types to the program, and
 * runs the tools that rebuild the caches reading them. writeFileTypeGroup builds each file's bytes
 * in memory and hands them to writeWhole, which throws Error on the first failure. Those files are
 * the MIME package, the PNG icon, the desktop entry with its Exec from desktopExecValue, and
 * mimeapps.list passed through withDefaultHandler. The icon and desktop entry are the same for
 * both groups, so the second call rewrites them. mimeapps.list is reread on each call, so the
 * second group's line joins the first one's.
 */
#include "integration/xdg_association.h"

#include "common/error.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace dravik::integration {

namespace {

const std::array<FileTypeGroup, 2> kGroups = {{
    {".fs", "FileSystemFile", "File System File", "application/x-dravik-filesystemfile"},
    {".addon", "BattleIsleAddon", "Battle Isle: The Andosia War Addon File", "application/x-dravik-battleisleaddon"},
}};

// Takes the variable only when it is an absolute path, so XDG_DATA_HOME="data" still gives
// ~/.local/share. cleanPath drops a trailing '/', which lets callers append "/mime".
QString homeBased(const char* variable, const char* fallback) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && value.startsWith('/')) return QDir::cleanPath(value);
    return QDir::homePath() + '/' + QString::fromLatin1(fallback);
}

// Each message starts with the path it concerns, then ": " and the reason.
[[noreturn]] void fail(const QString& path, const QString& reason) {
    throw Error((path + QStringLiteral(": ") + reason).toStdString());
}

void writeWhole(const QString& path, const QByteArray& bytes) {
    // The parent folders are created first, since a fresh home may lack folders such as
    // mime/packages.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        fail(QFileInfo(path).absolutePath(), QStringLiteral("cannot create the folder"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) fail(path, file.errorString());
    file.write(bytes);
    // Only commit() replaces the target, and a write error also surfaces here; on failure the old
    // file stays as it was.
    if (!file.commit()) fail(path, file.errorString());
}

QString xmlEscaped(const QString& text) { return text.toHtmlEscaped(); }

// All five %N markers are filled by one multi-argument arg() call, so a '%' inside a substituted
// value is never read as a marker.
QByteArray mimePackage(const FileTypeGroup& group) {
    const QString glob = QStringLiteral("*") + QString::fromLatin1(group.extension);
    // The weight puts the glob ahead of other packages' use of the same extension (".fs" is
    // also F# source), as the association is meant to take the extension over.
    const QString xml = QStringLiteral(
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<!-- Dravik file class %5: files \"%4\" -->\n"
                            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                            "  <mime-type type=\"%1\">\n"
                            "    <comment>%2</comment>\n"
                            "    <icon name=\"%3\"/>\n"
                            "    <glob pattern=\"%4\" weight=\"80\"/>\n"
                            "  </mime-type>\n"
                            "</mime-info>\n")
                            .arg(QString::fromLatin1(group.mimeType), xmlEscaped(QString::fromLatin1(group.description)),
                                 QString::fromLatin1(kIconName), glob, QString::fromLatin1(group.className));
    return xml.toUtf8();
}

QByteArray desktopEntry(const QString& programPath) {
    QString mimeTypes;
    // Both groups' types go into the one entry, each ended by ';'.
    for (const FileTypeGroup& group : kGroups) mimeTypes += QString::fromLatin1(group.mimeType) + ';';
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Dravik\n"
                              "GenericName=Archive Tool\n"
                              "Comment=Open, extract and build .fs and .addon archives of Battle Isle and Chaser\n"
                              "Exec=%1\n"
                              "Icon=%2\n"
                              "Terminal=false\n"
                              "Categories=Utility;Archiving;\n"
                              "MimeType=%3\n")
                              .arg(desktopExecValue(programPath), QString::fromLatin1(kIconName), mimeTypes);
    return entry.toUtf8();
}

// mimeapps.list with `type` bound to the desktop entry in [Default Applications]; every
// other line stays as it was.
QByteArray withDefaultHandler(const QByteArray& original, const QString& type) {
    const QString section = QStringLiteral("[Default Applications]");
    const QString line = type + '=' + QString::fromLatin1(kDesktopFileName) + ';';
    QStringList lines = QString::fromUtf8(original).split('\n');
    // split leaves an empty last item after a final newline. It is removed because each return
    // adds one '\n' back. An empty file becomes an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();

    qsizetype sectionAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed() == section) {
            sectionAt = i;
            break;
        }
    if (sectionAt < 0) {
        // A blank line separates the new section from existing text. With no existing text, the
        // result is just the header and the line.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
        lines << section << line;
        return (lines.join('\n') + '\n').toUtf8();
    }
    qsizetype end = sectionAt + 1;
    while (end < lines.size() && !lines[end].trimmed().startsWith('[')) ++end;
    for (qsizetype i = sectionAt + 1; i < end; ++i) {
        const QString key = lines[i].section('=', 0, 0).trimmed();
        // Keys match without regard to case, as MIME type names do. Only the first matching line
        // is replaced, and it keeps its position.
        if (key.compare(type, Qt::CaseInsensitive) == 0) {
            lines[i] = line;
            return (lines.join('\n') + '\n').toUtf8();
        }
    }
    // Append after the section's last non-empty line.
    qsizetype at = end;
    while (at > sectionAt + 1 && lines[at - 1].trimmed().isEmpty()) --at;
    // For example, the lines "[Default Applications]", "a=b", "", "[Added Associations]" get the
    // new line right after "a=b".
    lines.insert(at, line);
    return (lines.join('\n') + '\n').toUtf8();
}

void runIfInstalled(const QString& tool, const QStringList& arguments) {
    // A tool not found on PATH is skipped without error.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) return;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Waits with no timeout. A crash or a nonzero exit throws, naming the last argument (the
    // folder) together with the tool's merged output.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        fail(arguments.value(arguments.size() - 1),
             tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed());
}

}  // namespace

const std::array<FileTypeGroup, 2>& fileTypeGroups() { return kGroups; }

XdgPlaces XdgPlaces::fromEnvironment() {
    return {homeBased("XDG_DATA_HOME", ".local/share"), homeBased("XDG_CONFIG_HOME", ".config")};
}

// Escaping runs in two passes. /a$b/50% first becomes /a\$b/50%%, then every backslash is doubled,
// giving "/a\\$b/50%%" %f. A '\' in the path ends up as four backslashes.
QString desktopExecValue(const QString& programPath) {
    QString quoted;
    for (const QChar c : programPath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            fail(programPath, QStringLiteral("the program path holds a control character"));
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    // The desktop-entry string escape comes on top of the quoting rule.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return '"' + quoted + QStringLiteral("\" %f");
}

void writeFileTypeGroup(const FileTypeGroup& group, const QString& programPath, const QImage& icon,
                        const XdgPlaces& places) {
    const QString lowerClass = QString::fromLatin1(group.className).toLower();
    writeWhole(places.dataHome + QStringLiteral("/mime/packages/dravik-") + lowerClass + QStringLiteral(".xml"),
               mimePackage(group));

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Scaled to fit 48x48 while keeping its aspect ratio, so a non-square picture comes out with
    // one side shorter.
    icon.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(&buffer, "PNG");
    writeWhole(places.dataHome + QStringLiteral("/icons/hicolor/48x48/apps/") + QString::fromLatin1(kIconName) +
                   QStringLiteral(".png"),
               png);

    writeWhole(places.dataHome + QStringLiteral("/applications/") + QString::fromLatin1(kDesktopFileName),
               desktopEntry(programPath));

    const QString listPath = places.configHome + QStringLiteral("/mimeapps.list");
    QByteArray original;
    // A missing mimeapps.list counts as empty, so the file is created holding just the new
    // section.
    if (QFileInfo::exists(listPath)) {
        QFile list(listPath);
        if (!list.open(QIODevice::ReadOnly)) fail(listPath, list.errorString());
        original = list.readAll();
    }
    writeWhole(listPath, withDefaultHandler(original, QString::fromLatin1(group.mimeType)));
}

void refreshDesktopCaches(const XdgPlaces& places) {
    runIfInstalled(QStringLiteral("update-mime-database"), {places.dataHome + QStringLiteral("/mime")});
    runIfInstalled(QStringLiteral("update-desktop-database"), {places.dataHome + QStringLiteral("/applications")});
}

}  // namespace dravik::integration
