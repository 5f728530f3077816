#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class Frm_About;
}

namespace korvel::app {

// The about box: version, the maker's mail and web addresses as links, and
// the licence.
class TFrm_About : public QDialog {
    Q_OBJECT

public:
    // The addresses the two link rows show; a row without one is hidden.
    struct TAddresses {
        QString mail;
        QString web;
    };
    static TAddresses MakerAddresses();

    explicit TFrm_About(QWidget* owner, const TAddresses& addresses = MakerAddresses());
    ~TFrm_About() override;

    // Creates the box over `owner`, shows it modally and destroys it.
    static void Execute(QWidget* owner);

    // The targets of the two link labels (also used by the main window's menu).
    static QUrl MailTarget();
    static QUrl WebTarget();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static QUrl MailUrl(const QString& mail);
    void FormCreate();
    void Label3Click();
    void Label5Click();
    void LinkMouseMove();
    void LinkMouseLeave();
    void BtnOKClick();

    std::unique_ptr<Ui::Frm_About> ui_;
    TAddresses addresses_;
    bool handCursor_ = false;
};

}  // namespace korvel::app
