/*
 * The about box shows the program icon, the maker's mail and web addresses as link labels, and a
 * translated text. An event filter on the two labels turns them into links. A mouse move sets a
 * hand override cursor once, leaving restores it, and a left-button release opens a mailto URL or
 * the web address through the desktop. handCursor_ keeps each set paired with exactly one restore,
 * including at destruction. The static targets build the same URLs from the maker's addresses
 * without a box.
 */
#include "app/U_About.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QUrl>

#include "app/AboutInfo.h"
#include "app/formfont.h"
#include "app/formimages.h"
#include "ui_Frm_About.h"

namespace korvel::app {

// Both come from the about constants, read as UTF-8.
TFrm_About::TAddresses TFrm_About::MakerAddresses() {
    return {QString::fromUtf8(about::kMakerMail), QString::fromUtf8(about::kMakerWeb)};
}

TFrm_About::TFrm_About(QWidget* owner, const TAddresses& addresses)
    : QDialog(owner), ui_(std::make_unique<Ui::Frm_About>()), addresses_(addresses) {
    setFont(FormFont());
    ui_->setupUi(this);
    setFixedSize(420, 246);
    ui_->Image1->setPixmap(ProgramIcon(32));
    ui_->Label3->setText(addresses.mail);
    ui_->Label5->setText(addresses.web);
    // A build without an address shows no empty link to click.
    ui_->ContactLayout->setRowVisible(ui_->Label3, !addresses.mail.isEmpty());
    ui_->ContactLayout->setRowVisible(ui_->Label5, !addresses.web.isEmpty());
    ui_->Label6->setText(
        QCoreApplication::translate("korvel::app::TFrm_About", about::kLabel6Text));
    // Mouse tracking makes MouseMove arrive with no button held, so the hand cursor shows on
    // hover.
    for (QLabel* link : {ui_->Label3, ui_->Label5}) {
        link->setMouseTracking(true);
        link->installEventFilter(this);
    }
    connect(ui_->BtnOK, &QPushButton::clicked, this, &TFrm_About::BtnOKClick);
    FormCreate();
}

TFrm_About::~TFrm_About() {
    // Closing the box over a link must not leave the hand cursor behind.
    LinkMouseLeave();
}

// The box lives on the stack: exec blocks until it closes, then the destructor restores any hand
// cursor.
void TFrm_About::Execute(QWidget* owner) {
    TFrm_About box(owner);
    box.exec();
}

QUrl TFrm_About::MailTarget() {
    return MailUrl(MakerAddresses().mail);
}

QUrl TFrm_About::WebTarget() {
    return QUrl(MakerAddresses().web);
}

// The two-argument arg fills %1 and %2 in one pass; mail "x@y" and subject S give
// "mailto:x@y?subject=S".
QUrl TFrm_About::MailUrl(const QString& mail) {
    return QUrl(QStringLiteral("mailto:%1?subject=%2")
                    .arg(mail, QCoreApplication::translate("korvel::app::TFrm_About",
                                                           about::kMailSubject)));
}

void TFrm_About::FormCreate() {
    setWindowTitle(QCoreApplication::translate("korvel::app::TFrm_About", "关于..."));
}

// The result of opening is ignored: a desktop without a mail program or
// browser simply does nothing.
void TFrm_About::Label3Click() {
    QDesktopServices::openUrl(MailUrl(addresses_.mail));
}

void TFrm_About::Label5Click() {
    QDesktopServices::openUrl(QUrl(addresses_.web));
}

// Override cursors stack, so the flag sets one only once however many moves arrive.
void TFrm_About::LinkMouseMove() {
    if (!handCursor_) {
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
        handCursor_ = true;
    }
}

void TFrm_About::LinkMouseLeave() {
    if (handCursor_) {
        QGuiApplication::restoreOverrideCursor();
        handCursor_ = false;
    }
}

void TFrm_About::BtnOKClick() {
    close();
}

// Only the two link labels are handled; the base result is returned, so the labels still get every
// event.
bool TFrm_About::eventFilter(QObject* watched, QEvent* event) {
    const bool mail = watched == ui_->Label3;
    if (!mail && watched != ui_->Label5) {
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseMove:
            LinkMouseMove();
            break;
        case QEvent::Leave:
            LinkMouseLeave();
            break;
        case QEvent::MouseButtonRelease:
            // A release of any other button opens nothing.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                mail ? Label3Click() : Label5Click();
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace korvel::app
