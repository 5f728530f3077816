#pragma once

#include <QString>
#include <QTranslator>

#include "app/Language.h"

namespace korvel::app {

// The translators of one language, installed into the running application
// for as long as this object lives.
class TTranslations {
public:
    TTranslations() = default;
    ~TTranslations();
    TTranslations(const TTranslations&) = delete;
    TTranslations& operator=(const TTranslations&) = delete;

    // English loads korvel_en.qm from `folder`; Chinese needs none of
    // Korvel's own, only Qt's texts of its standard dialogs where the system
    // has them. Returns false, with Failure() saying why, when Korvel's
    // translation cannot be loaded: the interface then stays Chinese.
    bool Install(TLanguage language, const QString& folder);
    const QString& Failure() const { return failure_; }

private:
    void Remove();

    QTranslator own_;
    QTranslator qt_;
    bool ownInstalled_ = false;
    bool qtInstalled_ = false;
    QString failure_;
};

}  // namespace korvel::app
