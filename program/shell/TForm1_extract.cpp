// The extraction tab: opening an archive (Browse and the command line), choosing the output
// folder, and the two extraction commands. The work is the core's; this side only moves
// controls, shows boxes and reports progress.
#include "shell/TForm1.h"

#include "archive/needed_space_text.h"
#include "archive/open_archive.h"
#include "common/program_folder.h"
#include "common/text_encoding.h"
#include "extract/extract_commands.h"
#include "lang/extra_texts.h"
#include "shell/busy_scope.h"
#include "shell/dialogs.h"
#include "shell/file_filters.h"
#include "shell/file_list_model.h"
#include "shell/file_search.h"
#include "shell/gui_progress.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool hasArchiveExtension(const QString& path) {
    QString name = path.mid(path.lastIndexOf('/') + 1);
    qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) return false;
    QString ext = dravik::ui::ascii_upper(name.mid(dot));
    return ext == ".FS" || ext == ".ADDON";
}

// Opened for reading and writing (never created) and closed again.
bool opensReadWrite(const QString& path) {
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The core's messages name disk paths (UTF-8) and sometimes archive names (Windows-1250).
QString fromCoreMessage(const std::string& text) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString decoded = utf8(QByteArray::fromStdString(text));
    if (!utf8.hasError()) return decoded;
    return QString::fromStdString(dravik::cp1250_to_utf8(text));
}

}  // namespace

void TForm1::Button1Click() {
    if (busy_) return;
    QString path = dravik::ui::dialogs().openFile(this, openFolder_, dravik::ui::qt_filters(dravik::ui::kOpenArchiveFilter), 0);
    if (path.isEmpty() || !hasArchiveExtension(path)) return;
    cesta_k_fs->setText(path);
    OpenArchive();
}

void TForm1::OpenCommandLineArgument() {
    if (argument_.isEmpty()) return;
    if (!opensReadWrite(argument_)) {
        errorBox(tr_tag("Dialog_CantOpenFile"));
        return;
    }
    if (!hasArchiveExtension(argument_)) return;
    cesta_k_fs->setText(QFileInfo(argument_).absoluteFilePath());
    OpenArchive();
}

void TForm1::OpenArchive() {
    if (busy_) return;
    const QString path = cesta_k_fs->text();
    listModel_->clear();
    cesta_vystupu->clear();
    skupina_vystup->setEnabled(false);
    tl_extrahuj_vsetko->setEnabled(false);
    tl_extrahuj_vybrane->setEnabled(false);
    openFolder_ = QFileInfo(path).absolutePath();

    dravik::ui::GuiProgress progress(*this);
    dravik::OpenOptions options;
    options.staging_folder = dravik::writable_program_folder();
    bool opened = false;
    {
        dravik::ui::BusyScope busy(busy_);
        try {
            catalogue_ = dravik::open_archive(path.toStdString(), options, progress);
            opened = true;
        } catch (const dravik::Cancelled&) {
        } catch (const dravik::ArchiveError& e) {
            if (e.kind() == dravik::ArchiveError::Kind::UnknownRecordLength) {
                // The summary shows what the header says before the type is refused.
                try {
                    dravik::InputFile file(path.toStdString());
                    dravik::ArchiveHeader h = dravik::read_archive_header(file);
                    txt_velkost->setText(QString::number(file.size()) + " b");
                    txt_adresare->setText(QString::number(h.dir_count));
                    txt_subory->setText(QString::number(h.file_count));
                } catch (const dravik::Error&) {
                }
                txt_typ_suboru->setText(tr_tag("Text_UnknownType"));
            }
            showCoreError(e);
        } catch (const std::exception& e) {
            showCoreError(e);
        }
    }
    if (exitRequested_) {
        finishPendingExit();
        return;
    }
    if (!opened) {
        // Refused: the list stays empty, the output group and the extract buttons disabled.
        SetTitleText(tr_tag("Caption_Dravik"));
        setGauge(priebeh, 0, 0);
        return;
    }
    refreshAfterOpen();
}

void TForm1::refreshAfterOpen() {
    const dravik::Catalogue& c = catalogue_;
    txt_velkost->setText(QString::number(c.file_size) + " b");
    txt_adresare->setText(QString::number(c.dir_count()));
    txt_subory->setText(QString::number(c.file_count()));
    const char* typeTag = c.game == dravik::fs::Game::BattleIsle ? "Text_BattleIsleFile"
                          : c.game == dravik::fs::Game::Chaser   ? "Text_ChaserFile"
                                                                 : "Text_UnknownType";
    txt_typ_suboru->setText(tr_tag(typeTag));
    txt_miesto->setText(QString::fromStdString(dravik::needed_space_text(c.needed_space)));
    listModel_->fill(c.entries);
    zoznam_suborov->setEnabled(dravik::file_list_selectable(c.file_count()));
    setGauge(priebeh, 0, 0);
    SetTitleText(tr_tag("Caption_Dravik"));
    skupina_vystup->setEnabled(true);
}

void TForm1::kde_ulozitClick() {
    QString folder = BrowseForFolder(tr_tag("Dialog_PathToUnpack"));
    if (folder.isEmpty()) return;
    cesta_vystupu->setText(folder);
    tl_extrahuj_vsetko->setEnabled(true);
    tl_extrahuj_vybrane->setEnabled(zoznam_suborov->isEnabled());
}

// The window writes through the work folder, so its scratch files are the ones users know,
// and keeps its size log beside the program (or in the state folder when installed).
dravik::ExtractSettings TForm1::extractSettings() const {
    dravik::ExtractSettings settings;
    settings.output_folder = cesta_vystupu->text().toStdString();
    settings.way = dravik::PieceWay::WorkDir;
    settings.work_dir = workDir_.toStdString();
    settings.error_log_folder = dravik::writable_program_folder();
    return settings;
}

void TForm1::restoreExtractControls() {
    SetTitleText(tr_tag("Caption_Dravik"));
    setPanel(0, tr_tag("StatusBar_Ready"));
    setPanel(1, QString());
    setGauge(priebeh, 0, 0);
    setGauge(priebeh_suboru, 0, 0);
    Button1->setEnabled(true);
    kde_ulozit->setEnabled(true);
    tl_extrahuj_vsetko->setEnabled(true);
    tl_extrahuj_vybrane->setEnabled(true);
}

// The controls a command greys while it runs, with their states before it, so that a command
// refused before it begins can leave them exactly as they were.
struct TForm1::ControlStates {
    std::vector<std::pair<QWidget*, bool>> saved;
    void restore() const {
        for (const auto& [widget, enabled] : saved) widget->setEnabled(enabled);
    }
};

TForm1::ControlStates TForm1::greyForExtraction(bool withList) {
    ControlStates states;
    std::vector<QWidget*> controls{tl_extrahuj_vsetko, tl_extrahuj_vybrane, Button1, kde_ulozit};
    if (withList) controls.push_back(zoznam_suborov);
    // A disabled control passes its focus on, and a file list that receives focus without a
    // current item makes item 0 current and shows its details: keep the focus out of it.
    for (QWidget* control : controls)
        if (control->hasFocus() || focusWidget() == control) setFocus(Qt::OtherFocusReason);
    for (QWidget* control : controls) {
        states.saved.emplace_back(control, control->isEnabled());
        control->setEnabled(false);
    }
    return states;
}

void TForm1::tl_extrahuj_vsetkoClick() {
    if (busy_) return;
    // The folder and space checks come first; the controls grey when the work begins.
    ControlStates before;
    const dravik::ExtractSettings settings = extractSettings();
    dravik::ui::GuiProgress progress(*this);
    progress.beforeFirstReport([&] { before = greyForExtraction(false); });
    bool refused = false;
    {
        dravik::ui::BusyScope busy(busy_);
        try {
            dravik::extract_all(catalogue_, settings, progress);
        } catch (const dravik::ExtractError& e) {
            refused = e.kind() != dravik::ExtractError::Kind::UnsafeName;
            showCoreError(e);
        } catch (const dravik::Cancelled&) {
        } catch (const std::exception& e) {
            showCoreError(e);
        }
    }
    if (refused)
        before.restore();  // nothing has changed
    else
        restoreExtractControls();
    finishPendingExit();
}

void TForm1::tl_extrahuj_vybraneClick() {
    if (busy_) return;
    std::vector<bool> checked(catalogue_.entries.size());
    for (size_t i = 0; i < checked.size(); ++i) checked[i] = listModel_->ticked(static_cast<int>(i));

    ControlStates before;
    const dravik::ExtractSettings settings = extractSettings();
    dravik::ui::GuiProgress progress(*this);
    // Greyed from the summing of the ticked sizes on, so no tick changes meanwhile.
    progress.beforeFirstReport([&] { before = greyForExtraction(true); });
    bool refused = false;
    {
        dravik::ui::BusyScope busy(busy_);
        try {
            dravik::extract_selected(catalogue_, checked, settings, progress);
        } catch (const dravik::ExtractError& e) {
            refused = e.kind() != dravik::ExtractError::Kind::UnsafeName;
            showCoreError(e);
        } catch (const dravik::Cancelled&) {
        } catch (const std::exception& e) {
            showCoreError(e);
        }
    }
    if (refused) {
        // A missing folder changes nothing; too little space gives back what the sum greyed.
        before.restore();
    } else {
        zoznam_suborov->setEnabled(true);
        restoreExtractControls();
    }
    finishPendingExit();
}

namespace {

// The language tag of each kind of refusal that has a text of its own.
const char* refusalTag(dravik::ErrorKind kind) {
    using K = dravik::ErrorKind;
    switch (kind) {
        case K::CannotOpen: return "Err_CannotOpen";
        case K::CannotRead: return "Err_CannotRead";
        case K::CannotWrite: return "Err_CannotWrite";
        case K::CannotCreateFolder: return "Err_CannotCreateFolder";
        case K::ArchiveTooShort: return "Err_ArchiveTooShort";
        case K::ArchiveHeader: return "Err_ArchiveHeader";
        case K::ArchiveNames: return "Err_ArchiveNames";
        case K::ArchiveRecords: return "Err_ArchiveRecords";
        case K::EntryDamaged: return "Err_EntryDamaged";
        case K::UnsafeName: return "Err_UnsafeName";
        case K::Other:
        case K::NotAnArchive:
        case K::UnknownArchiveType:
        case K::ArchiveVersionCode: break;  // no text, or one of the older tags
    }
    return nullptr;
}

}  // namespace

QString TForm1::errorText(const std::exception& error) const {
    if (auto* a = dynamic_cast<const dravik::ArchiveError*>(&error)) {
        switch (a->kind()) {
            case dravik::ArchiveError::Kind::NotAnArchive: return tr_tag("Dialog_UnknownTypeOfFile");
            case dravik::ArchiveError::Kind::UnknownRecordLength:
                return tr_tag("Dialog_UnknownTypeWithCalc1") + QString::number(a->value()) +
                       tr_tag("Dialog_UnknownTypeWithCalc2");
            case dravik::ArchiveError::Kind::Malformed:
                if (a->error_kind() == dravik::ErrorKind::ArchiveVersionCode)
                    return tr_tag("Dialog_UnknownTypeOfFile2") + QString::number(a->value()) + '\n' +
                           fromCoreMessage(a->file());
                break;
        }
    } else if (auto* x = dynamic_cast<const dravik::ExtractError*>(&error)) {
        switch (x->kind()) {
            case dravik::ExtractError::Kind::DirectoryNotFound: return tr_tag("Dialog_DirectoryNotFound");
            case dravik::ExtractError::Kind::NotEnoughSpace: return tr_tag("Dialog_NotEnoughDS");
            case dravik::ExtractError::Kind::UnsafeName: break;
        }
    }
    if (auto* e = dynamic_cast<const dravik::Error*>(&error))
        if (const char* tag = refusalTag(e->kind()))
            return lenientText(tag) + fromCoreMessage(e->file()) + '\n' + fromCoreMessage(e->reason());
    return fromCoreMessage(error.what());
}

QString TForm1::lenientText(const char* tag) const {
    return QString::fromStdString(dravik::cp1250_to_utf8(dravik::lenient_lang_text(jazjaz().toStdString(), tag)));
}

void TForm1::showCoreError(const std::exception& error) { errorBox(errorText(error)); }
