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

TFrm_About::TFrm_About(QWidget* owner) : QDialog(owner), ui_(std::make_unique<Ui::Frm_About>()) {
    setFont(FormFont());
    ui_->setupUi(this);
    setFixedSize(420, 246);
    ui_->Image1->setPixmap(ProgramIcon(32));
    ui_->Label3->setText(QString::fromUtf8(about::kMakerMail));
    ui_->Label5->setText(QString::fromUtf8(about::kMakerWeb));
    ui_->Label6->setText(
        QCoreApplication::translate("korvel::app::TFrm_About", about::kLabel6Text));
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

void TFrm_About::Execute(QWidget* owner) {
    TFrm_About box(owner);
    box.exec();
}

QUrl TFrm_About::MailTarget() {
    return QUrl(
        QStringLiteral("mailto:%1?subject=%2")
            .arg(QString::fromUtf8(about::kMakerMail),
                 QCoreApplication::translate("korvel::app::TFrm_About", about::kMailSubject)));
}

QUrl TFrm_About::WebTarget() {
    return QUrl(QString::fromUtf8(about::kMakerWeb));
}

void TFrm_About::FormCreate() {
    setWindowTitle(QCoreApplication::translate("korvel::app::TFrm_About", "关于..."));
}

// The result of opening is ignored: a desktop without a mail program or
// browser simply does nothing.
void TFrm_About::Label3Click() {
    QDesktopServices::openUrl(MailTarget());
}

void TFrm_About::Label5Click() {
    QDesktopServices::openUrl(WebTarget());
}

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
