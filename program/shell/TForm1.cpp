#include "shell/TForm1.h"

#include "shell/dialogs.h"

#include <QLineEdit>

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::FramelessWindowHint) {
    setObjectName("Form1");
    jazjaz_ = new QLineEdit(this);
    jazjaz_->setObjectName("jazjaz");
    jazjaz_->hide();
    jazjaz_->setText("english.jazyk");
}
TForm1::~TForm1() = default;
QString TForm1::jazjaz() const { return jazjaz_->text(); }
void TForm1::setJazjaz(const QString& name) { jazjaz_->setText(name); }
QString TForm1::tr_tag(const char* tag) const { return QString::fromLatin1(tag); }
void TForm1::ClearWorkDir() {}
void TForm1::SetTitleText(const QString& text) { setWindowTitle(text); }
QString TForm1::BrowseForFolder(const QString& title) { return dravik::ui::dialogs().browseForFolder(this, title); }
void TForm1::setSecondaryWindows(TForm3* chooser, Tlogoform* about) {
    chooser_ = chooser;
    about_ = about;
}
bool TForm1::isTicked(int) const { return false; }
void TForm1::setTicked(int, bool) {}
void TForm1::FormShow() {}
void TForm1::tl_zavrietClick() {}
void TForm1::tl_minimalizovatClick() {}
void TForm1::subor_skoncitExecute() {}
void TForm1::menu_obrMouseDown(Qt::MouseButton, int, int) {}
void TForm1::txt_oknoMouseDown(Qt::MouseButton, int, int) {}
void TForm1::txt_okno_tienMouseDown(Qt::MouseButton, int, int) {}
void TForm1::zoznam_suborovClick() {}
void TForm1::zoznam_suborovSpace() {}
void TForm1::tl_hladatClick() {}
void TForm1::tl_hladat_dalejClick() {}
void TForm1::Button1Click() {}
void TForm1::OpenArchive() {}
void TForm1::OpenCommandLineArgument() {}
void TForm1::kde_ulozitClick() {}
void TForm1::tl_extrahuj_vsetkoClick() {}
void TForm1::tl_extrahuj_vybraneClick() {}
void TForm1::Button2Click() {}
void TForm1::zoznam_adresarovClick() {}
void TForm1::vyber_vystupuChange() {}
void TForm1::vyber_vystupuCloseUp() {}
void TForm1::Button3Click() {}
void TForm1::Button4Click() {}
void TForm1::asociaciaExecute() {}
void TForm1::Tools_LanguageExecute() {}
void TForm1::Action1Execute() {}
void TForm1::help_manualExecute() {}
void TForm1::Button5Click() {}
void TForm1::pomocnik_oprogrameExecute() {}
void TForm1::showEvent(QShowEvent* e) { QWidget::showEvent(e); }
void TForm1::closeEvent(QCloseEvent* e) { QWidget::closeEvent(e); }
bool TForm1::eventFilter(QObject* w, QEvent* e) { return QWidget::eventFilter(w, e); }
void TForm1::buildLayout() {}
void TForm1::buildTitleArea() {}
void TForm1::buildMenuBar() {}
void TForm1::buildExtractTab(QWidget*) {}
void TForm1::buildBuildTab(QWidget*) {}
void TForm1::FormCreate() {}
void TForm1::wireHandlers() {}
void TForm1::searchFrom(int, const char*) {}
void TForm1::requestExit() {}
void TForm1::finishPendingExit() {}
void TForm1::showCoreError(const std::exception&) {}
void TForm1::errorBox(const QString&) {}
void TForm1::refreshAfterOpen() {}
void TForm1::setGauge(QProgressBar*, std::uint64_t, std::uint64_t) {}
void TForm1::setPanel(int, const QString&) {}
void TForm1::restoreExtractControls() {}
void TForm1::restoreBuildControls() {}
