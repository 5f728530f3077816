/*
 * Builds the window's extra commands and wires them into the menu bar and the list. Make creates
 * each action, owned by the window and named for lookup. MakeMainActions then sets the shortcuts,
 * inserts a downloads menu and a list menu just before N5, and builds the list's context menu from
 * the same action objects, so checking or disabling one action shows in every menu that holds it.
 * WithMnemonic gives each top-level menu title its Alt letter. It reads ui's menus and ListView1,
 * so it runs after the generated ui has been set up on the window.
 */
#include "app/MainActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "ui_Frm_Main.h"

namespace korvel::app {

namespace {

// The window parents the action, so it lives as long as the window does, and the object name lets
// it be found by name. An empty key sequence leaves the action without a shortcut.
QAction* Make(QMainWindow& window, const char* name, const QString& text,
              const QKeySequence& key = {}) {
    auto* action = new QAction(text, &window);
    action->setObjectName(QLatin1String(name));
    if (!key.isEmpty()) {
        action->setShortcut(key);
    }
    return action;
}

}  // namespace

// Three cases are checked in order. Text that already holds '&' is returned as is. Text whose
// first character matches the letter, ignoring case, gets '&' in front ("File", 'f' → "&File").
// Anything else gets the upper-case letter appended in brackets ("下载", 'd' → "下载(&D)"). Empty text
// takes the last case and becomes "(&D)".
QString WithMnemonic(const QString& text, QChar letter) {
    if (text.contains(QLatin1Char('&'))) {
        return text;
    }
    if (!text.isEmpty() && text.front().toLower() == letter.toLower()) {
        return QLatin1Char('&') + text;
    }
    return text + QStringLiteral("(&") + letter.toUpper() + QLatin1Char(')');
}

TMainActions MakeMainActions(QMainWindow& window, Ui::Frm_Main& ui) {
    TMainActions actions;
    actions.StopDownloads =
        Make(window, "N_StopDownloads",
             QCoreApplication::translate("korvel::app::TMainActions", "停止下载(&S)"));
    actions.RetrySelected =
        Make(window, "N_RetrySelected",
             QCoreApplication::translate("korvel::app::TMainActions", "重试所选(&R)"));
    actions.RetryAll =
        Make(window, "N_RetryAll",
             QCoreApplication::translate("korvel::app::TMainActions", "重试全部失败的(&A)"));
    actions.DownloadSelected =
        Make(window, "N_DownloadSelected",
             QCoreApplication::translate("korvel::app::TMainActions", "下载所选(&L)"));
    actions.OpenFile =
        Make(window, "N_OpenFile",
             QCoreApplication::translate("korvel::app::TMainActions", "打开图片(&O)"));
    actions.OpenFolder =
        Make(window, "N_OpenFolder",
             QCoreApplication::translate("korvel::app::TMainActions", "打开所在文件夹(&D)"));
    // Ctrl+C comes through the platform's standard Copy key, so it follows whatever binding the
    // platform uses for copying.
    actions.CopyAddress =
        Make(window, "N_CopyAddress",
             QCoreApplication::translate("korvel::app::TMainActions", "复制地址(&C)"),
             QKeySequence::Copy);
    actions.DeleteRows = Make(
        window, "N_DeleteRows",
        QCoreApplication::translate("korvel::app::TMainActions", "删除所选(&E)"), Qt::Key_Delete);
    actions.ShowPreview =
        Make(window, "N_ShowPreview",
             QCoreApplication::translate("korvel::app::TMainActions", "显示缩略图(&P)"));
    // A checkable action shows its tick in every menu that holds it. ShowPreview starts unchecked,
    // and ListThumbnails is checked just below.
    actions.ShowPreview->setCheckable(true);
    actions.ListThumbnails =
        Make(window, "N_ListThumbnails",
             QCoreApplication::translate("korvel::app::TMainActions", "列表中显示缩略图(&T)"));
    actions.ListThumbnails->setCheckable(true);
    actions.ListThumbnails->setChecked(true);
    actions.ChooseSaveFolder =
        Make(window, "N_ChooseSaveFolder",
             QCoreApplication::translate("korvel::app::TMainActions", "更改保存文件夹(&V)..."));
    actions.FocusAddress =
        Make(window, "N_FocusAddress",
             QCoreApplication::translate("korvel::app::TMainActions", "转到网址框(&U)"),
             QKeySequence(Qt::CTRL | Qt::Key_F));
    // The list's keys act while the list has the focus, so that Delete and
    // Ctrl+C keep their meaning in the address and filter boxes.
    actions.DeleteRows->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    actions.CopyAddress->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A widget-scoped shortcut fires only from a widget the action was added to, so adding both
    // actions to ListView1 is what makes Delete and Ctrl+C work in the list at all.
    ui.ListView1->addAction(actions.DeleteRows);
    ui.ListView1->addAction(actions.CopyAddress);

    // The platform's HelpContents key is F1 on most desktops.
    ui.N6->setShortcut(QKeySequence::HelpContents);
    // The keys every desktop program's File menu has.
    ui.N_OpenJob->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    ui.N_SaveJob->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ui.N3->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // ChooseSaveFolder goes into N1, placed just before N15.
    ui.N1->insertAction(ui.N15, actions.ChooseSaveFolder);

    // The menu is parented to the menu bar, so it is destroyed with it. The title is translated
    // first and the mnemonic is added afterwards, so a translation that already carries '&' keeps
    // its own.
    auto* downloads =
        new QMenu(QCoreApplication::translate("korvel::app::TMainActions", "下载"), ui.MainMenu1);
    downloads->setObjectName(QStringLiteral("N_DownloadsMenu"));
    downloads->setTitle(WithMnemonic(downloads->title(), QLatin1Char('D')));
    downloads->addAction(actions.DownloadSelected);
    downloads->addAction(actions.StopDownloads);
    downloads->addSeparator();
    downloads->addAction(actions.RetrySelected);
    downloads->addAction(actions.RetryAll);

    auto* list =
        new QMenu(QCoreApplication::translate("korvel::app::TMainActions", "列表"), ui.MainMenu1);
    list->setObjectName(QStringLiteral("N_ListMenu"));
    list->setTitle(WithMnemonic(list->title(), QLatin1Char('L')));
    for (QAction* action :
         {actions.OpenFile, actions.OpenFolder, actions.CopyAddress, actions.DeleteRows}) {
        list->addAction(action);
    }
    list->addSeparator();
    list->addAction(actions.FocusAddress);
    list->addAction(actions.ShowPreview);
    list->addAction(actions.ListThumbnails);

    // Both menus go immediately before N5's entry, downloads first and then list.
    ui.MainMenu1->insertMenu(ui.N5->menuAction(), downloads);
    ui.MainMenu1->insertMenu(ui.N5->menuAction(), list);
    // The generated titles of N1 and N5 get their mnemonics here too, and stay unchanged if they
    // already contain '&'.
    ui.N1->setTitle(WithMnemonic(ui.N1->title(), QLatin1Char('F')));
    ui.N5->setTitle(WithMnemonic(ui.N5->title(), QLatin1Char('H')));

    // The list's context menu: the row commands, then retry and stop.
    auto* menu = new QMenu(ui.ListView1);
    menu->setObjectName(QStringLiteral("ListContextMenu"));
    for (QAction* action : {actions.OpenFile, actions.OpenFolder, actions.CopyAddress}) {
        menu->addAction(action);
    }
    menu->addSeparator();
    menu->addAction(actions.DownloadSelected);
    menu->addAction(actions.RetrySelected);
    menu->addAction(actions.DeleteRows);
    menu->addSeparator();
    menu->addAction(actions.StopDownloads);
    // CustomContextMenu makes the view emit customContextMenuRequested instead of handling the
    // right click itself. For a scroll area that position is in viewport coordinates, hence the
    // mapping through viewport(). Using menu as the connection's context drops the connection when
    // the menu is destroyed.
    ui.ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(ui.ListView1, &QWidget::customContextMenuRequested, menu,
                     [menu, view = ui.ListView1](const QPoint& at) {
                         menu->popup(view->viewport()->mapToGlobal(at));
                     });
    // The struct holds plain pointers; the window owns the actions, not the returned value.
    return actions;
}

}  // namespace korvel::app
