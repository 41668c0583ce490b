// The language chooser: every langs/*.jazyk with its flag, language name and translator.
// Built once at start-up and shown by Tools, Language over the disabled main window.
#pragma once

#include <QStringList>
#include <QWidget>
#include <cstdint>

class TForm1;
class QTreeWidget;
class QPushButton;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(TForm1& main);

    // Disables the main window, centres the chooser over it and shows it.
    void openChooser();

    // Full path of the file of each list entry; entry i belongs to LangFiles[i].
    const QStringList& langFiles() const { return LangFiles; }
    std::uint8_t langPicked() const { return LangPicked; }
    int langIndex() const { return LangIndex; }

    // Button and list handlers, public so the main window and tests can drive them.
    void tl_pouzitClick();
    void tl_zrusitClick();
    void jazykClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TForm1& main_;
    QStringList LangFiles;
    std::uint8_t LangPicked = 0;
    int LangIndex = 0;
};
