#include "integration/Tlogoform.h"

#include <QCloseEvent>
#include <QPaintEvent>

Tlogoform::Tlogoform(TForm1& main) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), main_(main) {
    setObjectName("logoform");
}

void Tlogoform::openAbout() { show(); }

void Tlogoform::SpeedButton1Click() { hide(); }

void Tlogoform::Label6Click() {}

void Tlogoform::Label8Click() {}

void Tlogoform::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void Tlogoform::closeEvent(QCloseEvent* event) { QWidget::closeEvent(event); }
