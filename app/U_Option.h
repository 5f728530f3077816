#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "app/ErrorReport.h"

namespace Ui {
class Frm_Option;
}

namespace korvel::core {
class Settings;
}

namespace korvel::app {

// The options dialog: minimum picture size, save folder, downloads at once,
// search depth, the interface's language, the network, rendering and
// galleries, read from the settings when it opens and written by "确定(&Y)".
class TFrm_Option : public QDialog {
    Q_OBJECT

public:
    // Asks the user for a folder, starting at `current`; empty when cancelled.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& current)>;

    // An empty picker uses the platform's folder dialog.
    TFrm_Option(QWidget* owner, core::Settings& settings, const TErrorReport& report,
                FolderPicker picker = {});
    ~TFrm_Option() override;

    // Creates the dialog over `owner`, shows it modally and destroys it.
    // `depthInForce`: the depth the searches use while the depth field is
    // empty (the last one given), shown there in grey.
    static void Execute(QWidget* owner, core::Settings& settings, const TErrorReport& report,
                        int depthInForce);
    void ShowDepthInForce(int depth);

private:
    void FormCreate();
    void BtnOKClick();
    void BitBtn1Click();
    void Edit_PathButtonClick();
    void ReadBoxes();
    void WriteBoxes();
    void ReadNetwork();
    void WriteNetwork();

    std::unique_ptr<Ui::Frm_Option> ui_;
    core::Settings& settings_;
    const TErrorReport& report_;
    FolderPicker picker_;
};

}  // namespace korvel::app
