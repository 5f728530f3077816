#include "app/U_Option.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStyle>

#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Language.h"
#include "app/OptionPlaceholders.h"
#include "app/formfont.h"
#include "core/settings/OptionTable.h"
#include "core/settings/Settings.h"
#include "ui_Frm_Option.h"

namespace korvel::app {

namespace {

QString ReadText(const core::Settings& settings, const char* key) {
    return QString::fromUtf8(settings.ReadString(core::Settings::kSection, key, ""));
}

// The cap in force while the file has none, shown in the field.
QString RetryAfterCapDefault() {
    return QString::fromStdString(core::SettingRow(core::Settings::kRetryAfterCap).defaultText);
}

QString PickFolder(QWidget* parent, const QString& current) {
    return QFileDialog::getExistingDirectory(
        parent, QCoreApplication::translate("korvel::app::TFrm_Option", "保存路径"), current);
}

// The language box lists Chinese, then English.
int LanguageIndex(TLanguage language) {
    return language == TLanguage::en ? 1 : 0;
}

TLanguage StoredLanguage(const core::Settings& settings) {
    const std::string text =
        settings.ReadString(core::Settings::kSection, core::Settings::kLanguage, "");
    return ParseLanguage(text).value_or(TLanguage::zh);
}

// The message that refuses `text` in the field `name`: what the field's
// setting takes, by its row of the option table.
QString Refusal(const QString& name, const core::OptionRow& row, const QString& text) {
    switch (row.kind) {
        case core::OptionKind::wholeNumber:
            return QCoreApplication::translate("korvel::app::TFrm_Option",
                                               "%1须为 %2 到 %3 的整数，或留空")
                .arg(name)
                .arg(row.low)
                .arg(row.high);
        case core::OptionKind::decimal:
            return QCoreApplication::translate("korvel::app::TFrm_Option",
                                               "%1须为不小于 0 的数（可带小数），或留空")
                .arg(name);
        case core::OptionKind::byteRate:
            return QCoreApplication::translate(
                       "korvel::app::TFrm_Option",
                       "%1须为 0 到 %2 的整数，可加 k（×1024）或 m（×1048576），或留空")
                .arg(name)
                .arg(row.high);
        case core::OptionKind::headerLine:
            return QCoreApplication::translate("korvel::app::TFrm_Option",
                                               "%1的每一行须形如“名称: 值”，“%2”不是")
                .arg(name, text);
        default:
            return QCoreApplication::translate("korvel::app::TFrm_Option", "%1不能为“%2”")
                .arg(name, text);
    }
}

// A field whose text, when not empty, the option table's row of `key`
// reads (a whole number in its range, a rate, ...). Otherwise focuses it and
// throws what the field takes, which the error report shows and which keeps
// the dialog open with nothing written.
void CheckField(QLineEdit* field, const QString& name, const char* key) {
    const std::string text = field->text().toUtf8().toStdString();
    const core::OptionRow& row = core::SettingRow(key);
    if (text.empty() || core::ParseOption(row, text).value) {
        return;
    }
    field->setFocus();
    field->selectAll();
    throw std::runtime_error(Refusal(name, row, field->text()).toStdString());
}

// The header lines, one a line, each of the form "Name: value".
void CheckHeaderLines(QPlainTextEdit* field, const QString& name) {
    const core::OptionRow& row = core::SettingRow(core::Settings::kHeaders);
    for (const QString& line : field->toPlainText().split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !core::ParseOption(row, trimmed.toUtf8().toStdString()).value) {
            field->setFocus();
            throw std::runtime_error(Refusal(name, row, trimmed).toStdString());
        }
    }
}

// Whether the row of an on/off setting is on while Config.ini has no value.
bool OnByDefault(const char* key) {
    return core::SettingRow(key).defaultText == "1";
}

// The on/off settings shown as check boxes, in the order they are written.
std::vector<std::pair<const char*, QCheckBox*>> CheckBoxes(const Ui::Frm_Option& ui) {
    using core::Settings;
    return {
        {Settings::kKeepFolders, ui.Check_KeepFolders},
        {Settings::kClassic, ui.Check_Classic},
        {Settings::kLargestSrcsetOnly, ui.Check_LargestSrcsetOnly},
        {Settings::kRender, ui.Check_Render},
        {Settings::kAutoDownload, ui.Check_AutoDownload},
        {Settings::kServerTimestamps, ui.Check_ServerTimestamps},
        {Settings::kResumeWithoutValidators, ui.Check_ResumeWithoutValidators},
        {Settings::kOfferClipboard, ui.Check_OfferClipboard},
        {Settings::kFullSizeOnly, ui.Check_FullSizeOnly},
        {Settings::kSkipDuplicates, ui.Check_SkipDuplicates},
    };
}

// The whole numbers shown as spin boxes, whose ranges are their rows'.
std::vector<std::pair<const char*, QSpinBox*>> SpinBoxes(const Ui::Frm_Option& ui) {
    using core::Settings;
    return {
        {Settings::kRenderTime, ui.Spin_RenderTime},
        {Settings::kRenderPages, ui.Spin_RenderPages},
        {Settings::kPageTimeout, ui.Spin_PageTimeout},
        {Settings::kNextPages, ui.Spin_NextPages},
        {Settings::kMinWidth, ui.Spin_MinWidth},
        {Settings::kMinHeight, ui.Spin_MinHeight},
    };
}

// A whole number's value in force: the stored one, else (unset or out of
// its row's range) the row's default.
int NumberInForce(const core::Settings& settings, const char* key) {
    const core::OptionRow& row = core::SettingRow(key);
    const auto value = core::ParseWholeNumber(
        settings.ReadString(core::Settings::kSection, key, row.defaultText), row.low, row.high);
    return static_cast<int>(value.value_or(std::stoll(row.defaultText)));
}

}  // namespace

TFrm_Option::TFrm_Option(QWidget* owner, core::Settings& settings, const TErrorReport& report,
                         FolderPicker picker)
    : QDialog(owner),
      ui_(std::make_unique<Ui::Frm_Option>()),
      settings_(settings),
      report_(report),
      picker_(picker ? std::move(picker) : FolderPicker(PickFolder)) {
    setFont(FormFont());
    ui_->setupUi(this);
    ShowDefaultsAsPlaceholders(*ui_);
    // The original's 390 by 322, grown where the added rows (downloads at
    // once, language) need more.
    setFixedSize(QSize(390, 322).expandedTo(sizeHint()));
    QAction* browse = ui_->Edit_Path->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                                QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("Edit_PathButton"));
    browse->setToolTip(QCoreApplication::translate("korvel::app::TFrm_Option", "选择保存路径"));
    connect(browse, &QAction::triggered, this,
            [this] { report_.Run(this, [this] { Edit_PathButtonClick(); }); });
    connect(ui_->BtnOK, &QPushButton::clicked, this,
            [this] { report_.Run(this, [this] { BtnOKClick(); }); });
    connect(ui_->BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    report_.Run(owner, [this] { FormCreate(); });
}

TFrm_Option::~TFrm_Option() = default;

void TFrm_Option::ShowDepthInForce(int depth) {
    ui_->Edit_level->setPlaceholderText(QString::number(depth));
}

void TFrm_Option::Execute(QWidget* owner, core::Settings& settings, const TErrorReport& report,
                          int depthInForce) {
    TFrm_Option dialog(owner, settings, report);
    dialog.ShowDepthInForce(depthInForce);
    dialog.exec();
}

void TFrm_Option::FormCreate() {
    setWindowTitle(QCoreApplication::translate("korvel::app::TFrm_Option", "系统设置"));
    ui_->Edit_ImgSize->setText(ReadText(settings_, core::Settings::kImgSize));
    ui_->Edit_Path->setText(ReadText(settings_, core::Settings::kSaveDirectory));
    ui_->Edit_level->setText(ReadText(settings_, core::Settings::kLevel));
    ui_->Edit_Parallel->setText(ReadText(settings_, core::Settings::kParallel));
    ui_->Combo_Language->setCurrentIndex(LanguageIndex(StoredLanguage(settings_)));
    ReadBoxes();
    ReadNetwork();
}

// The check boxes and spin boxes show the value in force: the stored one,
// else (unset or out of range) their row's default.
void TFrm_Option::ReadBoxes() {
    using core::Settings;
    for (const auto& [key, box] : CheckBoxes(*ui_)) {
        box->setChecked(settings_.ReadInteger(Settings::kSection, key, OnByDefault(key) ? 1 : 0) !=
                        0);
    }
    for (const auto& [key, box] : SpinBoxes(*ui_)) {
        const core::OptionRow& row = core::SettingRow(key);
        box->setRange(static_cast<int>(row.low), static_cast<int>(row.high));
        box->setValue(NumberInForce(settings_, key));
    }
}

// Written only when changed from the value in force, so that a file without
// them keeps the default and one the user did not touch stays as it is.
void TFrm_Option::WriteBoxes() {
    using core::Settings;
    for (const auto& [key, box] : CheckBoxes(*ui_)) {
        const bool stored =
            settings_.ReadInteger(Settings::kSection, key, OnByDefault(key) ? 1 : 0) != 0;
        if (box->isChecked() != stored) {
            settings_.WriteString(Settings::kSection, key, box->isChecked() ? "1" : "0");
        }
    }
    for (const auto& [key, box] : SpinBoxes(*ui_)) {
        if (box->value() != NumberInForce(settings_, key)) {
            settings_.WriteString(Settings::kSection, key, std::to_string(box->value()));
        }
    }
}

// The network group: texts as stored, the retry cap's default shown when
// unset, the header lines one per line.
void TFrm_Option::ReadNetwork() {
    using core::Settings;
    const QString cap = ReadText(settings_, Settings::kRetryAfterCap);
    ui_->Edit_RetryAfterCap->setText(cap.isEmpty() ? RetryAfterCapDefault() : cap);
    ui_->Edit_RequestRate->setText(ReadText(settings_, Settings::kRequestRate));
    ui_->Edit_LimitRate->setText(ReadText(settings_, Settings::kLimitRate));
    ui_->Check_RobotsObey->setChecked(ReadText(settings_, Settings::kRobotsObey) == "1");
    ui_->Edit_CookiesFile->setText(ReadText(settings_, Settings::kCookiesFile));
    ui_->Edit_SaveCookiesFile->setText(ReadText(settings_, Settings::kSaveCookiesFile));
    ui_->Edit_UserAgent->setText(ReadText(settings_, Settings::kUserAgent));
    ui_->Edit_PictureSizeLimit->setText(ReadText(settings_, Settings::kPictureSizeLimit));
    ui_->Edit_MinimumRate->setText(ReadText(settings_, Settings::kMinimumRate));
    ui_->Edit_MinimumRateTime->setText(ReadText(settings_, Settings::kMinimumRateTime));
    ui_->Edit_Headers->setPlainText(
        ReadText(settings_, Settings::kHeaders).replace(QLatin1Char('\t'), QLatin1Char('\n')));
}

// Only what the user changed is written, so that a file without these keys
// keeps their defaults.
void TFrm_Option::WriteNetwork() {
    using core::Settings;
    const auto write = [this](const char* key, const QString& text) {
        const QString stored = ReadText(settings_, key);
        const bool unchanged = text == stored ||
                               (key == std::string_view(Settings::kRetryAfterCap) &&
                                stored.isEmpty() && text == RetryAfterCapDefault()) ||
                               (key == std::string_view(Settings::kRobotsObey) &&
                                stored.isEmpty() && text == QStringLiteral("0"));
        if (!unchanged) {
            settings_.WriteString(Settings::kSection, key, text.toUtf8().toStdString());
        }
    };
    write(Settings::kRetryAfterCap, ui_->Edit_RetryAfterCap->text());
    write(Settings::kRequestRate, ui_->Edit_RequestRate->text());
    write(Settings::kLimitRate, ui_->Edit_LimitRate->text());
    write(Settings::kRobotsObey,
          ui_->Check_RobotsObey->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    write(Settings::kCookiesFile, ui_->Edit_CookiesFile->text());
    write(Settings::kSaveCookiesFile, ui_->Edit_SaveCookiesFile->text());
    write(Settings::kUserAgent, ui_->Edit_UserAgent->text());
    write(Settings::kPictureSizeLimit, ui_->Edit_PictureSizeLimit->text());
    write(Settings::kMinimumRate, ui_->Edit_MinimumRate->text());
    write(Settings::kMinimumRateTime, ui_->Edit_MinimumRateTime->text());
    QStringList headers;
    for (const QString& line : ui_->Edit_Headers->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty()) {
            headers << line.trimmed();
        }
    }
    write(Settings::kHeaders, headers.join(QLatin1Char('\t')));
}

// Values are stored as typed once every field holds what its setting takes
// (the option table's rule); readers apply their own rules. A refused write
// throws, which skips the later writes and keeps the dialog open. The number
// of downloads at once comes after the three of the original dialog, then
// the network group; the language last, and only when the user changed it.
void TFrm_Option::BtnOKClick() {
    using core::Settings;
    CheckField(ui_->Edit_ImgSize,
               QCoreApplication::translate("korvel::app::TFrm_Option", "图片大小"),
               Settings::kImgSize);
    CheckField(ui_->Edit_level, QCoreApplication::translate("korvel::app::TFrm_Option", "搜索深度"),
               Settings::kLevel);
    CheckField(ui_->Edit_Parallel,
               QCoreApplication::translate("korvel::app::TFrm_Option", "同时下载"),
               Settings::kParallel);
    CheckField(ui_->Edit_RetryAfterCap,
               QCoreApplication::translate("korvel::app::TFrm_Option", "重试等待上限"),
               Settings::kRetryAfterCap);
    CheckField(ui_->Edit_RequestRate,
               QCoreApplication::translate("korvel::app::TFrm_Option", "每主机每秒请求数"),
               Settings::kRequestRate);
    CheckField(ui_->Edit_LimitRate,
               QCoreApplication::translate("korvel::app::TFrm_Option", "下载限速"),
               Settings::kLimitRate);
    CheckField(ui_->Edit_PictureSizeLimit,
               QCoreApplication::translate("korvel::app::TFrm_Option", "单张图片上限"),
               Settings::kPictureSizeLimit);
    CheckField(ui_->Edit_MinimumRate,
               QCoreApplication::translate("korvel::app::TFrm_Option", "最低速度"),
               Settings::kMinimumRate);
    CheckField(ui_->Edit_MinimumRateTime,
               QCoreApplication::translate("korvel::app::TFrm_Option", "最低速度时长"),
               Settings::kMinimumRateTime);
    CheckHeaderLines(ui_->Edit_Headers,
                     QCoreApplication::translate("korvel::app::TFrm_Option", "附加请求头"));
    const auto write = [this](const char* key, const QLineEdit* field) {
        settings_.WriteString(core::Settings::kSection, key, field->text().toUtf8().toStdString());
    };
    write(core::Settings::kImgSize, ui_->Edit_ImgSize);
    write(core::Settings::kSaveDirectory, ui_->Edit_Path);
    write(core::Settings::kLevel, ui_->Edit_level);
    write(core::Settings::kParallel, ui_->Edit_Parallel);
    WriteBoxes();
    WriteNetwork();
    const TLanguage language = ui_->Combo_Language->currentIndex() == LanguageIndex(TLanguage::en)
                                   ? TLanguage::en
                                   : TLanguage::zh;
    if (language != StoredLanguage(settings_)) {
        settings_.WriteString(core::Settings::kSection, core::Settings::kLanguage,
                              LanguageCode(language));
    }
    accept();
}

void TFrm_Option::BitBtn1Click() {
    reject();
}

void TFrm_Option::Edit_PathButtonClick() {
    const QString chosen = picker_(this, ui_->Edit_Path->text());
    if (!chosen.isEmpty()) {
        ui_->Edit_Path->setText(chosen);
    }
}

}  // namespace korvel::app
