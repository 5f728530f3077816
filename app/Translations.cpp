/*
 * Installs the translators of one language into the running application and takes them out again.
 * Install first removes whatever an earlier call installed, so a second call swaps languages
 * instead of stacking translators. Chinese only tries Qt's qtbase catalogue from the system's
 * translation path and succeeds even without it. Other languages need Korvel's own file, and a
 * load or install failure leaves its reason in failure_.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace korvel::app {

// Each installed translator is taken out before its storage goes with this object.
TTranslations::~TTranslations() {
    Remove();
}

void TTranslations::Remove() {
    if (ownInstalled_) {
        QCoreApplication::removeTranslator(&own_);
        ownInstalled_ = false;
    }
    if (qtInstalled_) {
        QCoreApplication::removeTranslator(&qt_);
        qtInstalled_ = false;
    }
}

bool TTranslations::Install(TLanguage language, const QString& folder) {
    Remove();
    failure_.clear();
    if (language == TLanguage::zh) {
        // The file and message dialogs speak Chinese too when Qt's own
        // translations are installed; without them they stay English.
        if (qt_.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
            qtInstalled_ = QCoreApplication::installTranslator(&qt_);
        }
        // Chinese needs no file of Korvel's own, so a missing qtbase catalogue is still success.
        return true;
    }
    // `folder` is joined without a separator, so it must end with one; "tr/" with code "en" gives
    // "tr/korvel_en.qm".
    const QString file = folder + QStringLiteral("korvel_") +
                         QString::fromLatin1(LanguageCode(language)) + QStringLiteral(".qm");
    if (!own_.load(file)) {
        failure_ = QStringLiteral("cannot load the translation %1").arg(file);
        return false;
    }
    ownInstalled_ = QCoreApplication::installTranslator(&own_);
    if (!ownInstalled_) {
        failure_ = QStringLiteral("cannot install the translation %1").arg(file);
    }
    return ownInstalled_;
}

}  // namespace korvel::app
