/*
 * Turns the core's reason codes and the engine's reason texts into sentences for the interface.
 * PhraseSource maps each code to a source phrase marked with QT_TRANSLATE_NOOP, so the translation
 * tools collect it without translating it there. ReasonPhrase translates that phrase at run time
 * under kContext and fills in the HTTP status. ReasonText classifies an engine text with
 * core::ClassifyReason and puts the phrase in front of the engine's own sentence. DuplicateText
 * builds the line for a picture that was not saved again.
 */
#include "app/ReasonTexts.h"

#include <QCoreApplication>

namespace korvel::app {

namespace {

// Must equal the literal context in every QT_TRANSLATE_NOOP below, because the tools file each
// phrase under that literal while translate looks it up under this value.
constexpr const char* kContext = "korvel::app::ReasonTexts";

// The program's own words for each code; translated where they are shown.
const char* PhraseSource(core::ReasonCode code) {
    using core::ReasonCode;
    switch (code) {
        case ReasonCode::unknown:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "原因不明");
        case ReasonCode::stopped:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "下载已停止");
        case ReasonCode::httpStatus:
            // This is the only phrase with a placeholder, and ReasonPhrase fills %1 only for this
            // code.
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "服务器返回错误状态 %1");
        case ReasonCode::noConnection:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "无法连接到服务器");
        case ReasonCode::badCertificate:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "服务器的证书不可信");
        case ReasonCode::tooManyRedirects:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "重定向次数太多");
        case ReasonCode::noAnswer:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "服务器没有应答");
        case ReasonCode::cutShort:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "连接中断，文件不完整");
        case ReasonCode::tooSlow:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "下载速度太慢");
        case ReasonCode::tooLarge:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "图片超过大小上限");
        case ReasonCode::robotsDenied:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "网站的 robots.txt 不允许");
        case ReasonCode::notPicture:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "服务器发来的不是图片");
        case ReasonCode::resumeRefused:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "服务器无法接着已下载的部分继续");
        case ReasonCode::unsupportedCoding:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "服务器使用了不能保存的编码");
        case ReasonCode::jobFile:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "无法读写任务文件");
        case ReasonCode::fileError:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "无法写入本地的文件或文件夹");
        case ReasonCode::noFileName:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "地址中没有可用的文件名");
        case ReasonCode::sizeNotNumber:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "文件大小不是数字");
        case ReasonCode::downloadFailed:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "下载失败");
        case ReasonCode::invalidUrl:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "无效的地址");
        case ReasonCode::notWebAddress:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "不是 http 或 https 地址");
        case ReasonCode::unknownType:
            return QT_TRANSLATE_NOOP(
                "korvel::app::ReasonTexts",
                "未知的文件类型：请填写 jpg、png 等扩展名，jpg,png 这样的列表，或“所有图片”");
        case ReasonCode::noType:
            return QT_TRANSLATE_NOOP(
                "korvel::app::ReasonTexts",
                "没有填写文件类型：请填写 jpg、png 等扩展名，jpg,png 这样的列表，或“所有图片”");
        case ReasonCode::startPageFailed:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "无法获取起始页");
        case ReasonCode::tooFewPixels:
            return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "图片的宽或高小于最小像素，跳过");
    }
    // Reached only when the code holds a value outside the listed enumerators; such a value falls
    // back to the unknown phrase.
    return QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "原因不明");
}

}  // namespace

QString ReasonPhrase(const core::Reason& reason) {
    // When no translation is installed, translate returns the source phrase itself.
    QString phrase = QCoreApplication::translate(kContext, PhraseSource(reason.code));
    // The status is inserted only for httpStatus, since no other phrase has a %1; a status of 404
    // turns the %1 into "404".
    return reason.code == core::ReasonCode::httpStatus ? phrase.arg(reason.status) : phrase;
}

QString ReasonText(const std::string& engineText, const QString& separator) {
    const QString detail = QString::fromUtf8(engineText);
    const core::Reason reason = core::ClassifyReason(engineText);
    // An unrecognised text is shown unchanged, without the generic unknown phrase in front of it.
    if (reason.code == core::ReasonCode::unknown) {
        return detail;
    }
    // With separator ": " the result is "phrase: detail". An empty engine text gives the phrase
    // alone, with no separator left dangling.
    return detail.isEmpty() ? ReasonPhrase(reason) : ReasonPhrase(reason) + separator + detail;
}

QString DuplicateText(const std::string& keptFile) {
    // The phrase ends with a colon, and the kept file's path follows on a line of its own.
    return QCoreApplication::translate(
               kContext,
               QT_TRANSLATE_NOOP("korvel::app::ReasonTexts", "与已保存的文件相同，未再保存：")) +
           QStringLiteral("\n") + QString::fromUtf8(keptFile);
}

}  // namespace korvel::app
