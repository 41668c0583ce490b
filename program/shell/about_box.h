// The about box: a frameless window shaped by its background picture (about_picture.h),
// whose pure magenta pixels are cut out of the window, so its corners are see-through and
// take no clicks. Shown by Help, About over the disabled main window; OK and closing it by
// the system (Alt+F4) hide it and enable the main window again. Owned by the main window (its
// child dialog window), so it stays above it; it has no title bar by which a user could find it.
// Escape, Enter and Return close it as OK does.
#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace dravik::ui {
// The maker's endpoints, as shown on the box.
inline constexpr const char* kMakerMail = "dravik@morlenta.example";
inline constexpr const char* kMakerSite = "www.morlenta.example";

// objectName  <->  C++ name
//   logoform      AboutBox
//   Label1..Label5, Label7  (plain labels, reached by objectName)
//   Label6        mailLink_
//   Label8        siteLink_
//   SpeedButton1  (the OK button, reached by objectName)
class AboutBox : public QWidget {
    Q_OBJECT
public:
    explicit AboutBox(QWidget& mainWindow);

    // Disables the main window and shows the box centred on the screen.
    void openAbout();

    // OK: enables the main window, hides the box.
    void closeAbout();
    // "mail me": a new message to the maker through the desktop.
    void mailMaker();
    // The web address: the maker's site through the desktop (as http://).
    void visitMakerSite();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape and Enter close the box, as they close any box.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The translated one-line labels take the size their current text needs and stay inside the
    // inner frame: moved left when too long, and set smaller when even that is not enough.
    void fitLabels();
    QLabel* addLabel(const char* name, const QString& text, int x, int y, int pixelSize, bool bold);

    QWidget& main_;
    QImage background_;
    QLabel* mailLink_ = nullptr;
    QLabel* siteLink_ = nullptr;
};

}  // namespace dravik::ui
