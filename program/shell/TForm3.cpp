#include "shell/TForm3.h"

#include <QCloseEvent>
#include <QShowEvent>

TForm3::TForm3(TForm1& main) : QWidget(nullptr, Qt::Dialog), main_(main) { setObjectName("Form3"); }

void TForm3::openChooser() { show(); }

void TForm3::tl_pouzitClick() {}

void TForm3::tl_zrusitClick() { hide(); }

void TForm3::jazykClick() {}

void TForm3::showEvent(QShowEvent* event) {
    LangPicked = 0;
    QWidget::showEvent(event);
}

void TForm3::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }
