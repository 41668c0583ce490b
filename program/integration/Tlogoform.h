// The about box: a frameless window shaped by its background picture, whose pure magenta
// pixels are cut out of the window.
#pragma once

#include <QImage>
#include <QWidget>

class TForm1;

class Tlogoform : public QWidget {
    Q_OBJECT
public:
    explicit Tlogoform(TForm1& main);

    // Disables the main window and shows the box centred on the screen.
    void openAbout();

    void SpeedButton1Click();
    void Label6Click();
    void Label8Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TForm1& main_;
    QImage pozadie_;
};
