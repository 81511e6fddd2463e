#include "app/MainKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QWebEngineView>

#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "app/QuickFilter.h"
#include "pages/MainFrame.h"
#include "ui/FrameButtons.h"
#include "ui/HelpWindow.h"
#include "ui/PictureButton.h"

namespace silvar::ui {

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A key the window took as a shortcut but that means nothing here goes on
// to the focused control, as if there were no shortcut (Esc in the quick
// filter). The shortcut sleeps meanwhile: a key sent by the program is
// offered to the shortcuts first again.
void PassOn(TMainForm& form, QShortcut* shortcut) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != &form) return;
    const QKeyCombination k = shortcut->key()[0];
    shortcut->setEnabled(false);
    QKeyEvent press(QEvent::KeyPress, k.key(), k.keyboardModifiers());
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, k.key(), k.keyboardModifiers());
    QApplication::sendEvent(focus, &release);
    shortcut->setEnabled(true);
}

void Press(TPictureButton* button) {
    if (button && button->isVisible() && button->isEnabled()) button->PerformClick();
}

// Binds keys to what runs (it is told which shortcut fired).
void Bind(TMainForm& form, const QList<QKeySequence>& keys,
          const std::function<void(QShortcut*)>& run) {
    for (const QKeySequence& key : keys) {
        auto* shortcut = new QShortcut(key, &form);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &form, [run, shortcut] { run(shortcut); });
    }
}

// The tool buttons as the eye meets them, left to right.
void SetTabOrder(TMainForm& f) {
    QWidget* chain[] = {f.Image7, f.Image6, f.Image5,     f.Image4,    f.Image2,
                        f.Image1, f.QuickFilter1, f.TreeView1, f.Image8, f.MainFrame1->CppWebBrowser1};
    for (size_t i = 0; i + 1 < std::size(chain); ++i) QWidget::setTabOrder(chain[i], chain[i + 1]);
}

}  // namespace

QString HintWithKey(const QString& hint, const QString& key) {
    return hint + U(" (") + key + U(")");
}

QWidget* ShownFrame(const TMainForm& form) {
    for (QWidget* frame : {form.EditFrame.data(), form.FindFrame.data(), form.UpLinkFrame.data()})
        if (frame && frame->isVisible()) return frame;
    return nullptr;
}

void InstallMainKeys(TMainForm& f) {
    SetTabOrder(f);
    // The keyboard starts in the tree, the window's main control.
    f.TreeView1->setFocus(Qt::OtherFocusReason);

    struct ToolKey {
        TPictureButton* button;
        const char* shown;
        QList<QKeySequence> keys;
    };
    // Alt+letter: the first letter of the button's hint; the Latin letter on
    // the same key serves a user whose keyboard is switched to Latin.
    const ToolKey toolKeys[] = {
        {f.Image6, "Ctrl+P", {QKeySequence(Qt::CTRL | Qt::Key_P)}},
        {f.Image5, "Ctrl+Shift+P", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}},
        {f.Image1, "Alt+И", {QKeySequence(U("Alt+И")), QKeySequence(Qt::ALT | Qt::Key_B)}},
        {f.Image2, "Alt+Н", {QKeySequence(U("Alt+Н")), QKeySequence(Qt::ALT | Qt::Key_Y)}},
        {f.Image7, "Alt+С", {QKeySequence(U("Alt+С")), QKeySequence(Qt::ALT | Qt::Key_C)}},
    };
    for (const ToolKey& t : toolKeys) {
        // The hint stays the button's name for assistive technology.
        t.button->setAccessibleName(t.button->toolTip());
        t.button->setToolTip(HintWithKey(t.button->toolTip(), U(t.shown)));
        Bind(f, t.keys, [b = t.button](QShortcut*) { Press(b); });
    }

    // The save item works from the window while its menu is closed.
    f.CHTML1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    f.CHTML1->setShortcutContext(Qt::WindowShortcut);
    f.addAction(f.CHTML1);

    TMainForm* form = &f;
    Bind(f, {QKeySequence(Qt::Key_F1)}, [form](QShortcut*) {
        if (QWidget* frame = ShownFrame(*form)) {
            if (TPictureButton* help = FrameButtonsOf(frame).help) return Press(help);
        }
        ShowMainHelp(form);
    });
    Bind(f, {QKeySequence(Qt::Key_Escape)}, [form](QShortcut* self) {
        if (QWidget* frame = ShownFrame(*form))
            if (TPictureButton* close = FrameButtonsOf(frame).close) return Press(close);
        PassOn(*form, self);
    });
    Bind(f, {QKeySequence(Qt::Key_Delete)}, [form](QShortcut* self) {
        if (QWidget* frame = ShownFrame(*form))
            if (TPictureButton* remove = FrameButtonsOf(frame).remove) return Press(remove);
        PassOn(*form, self);
    });
}

void ShowMainHelp(QWidget* parent) {
    ShowHelpWindow(
        parent, U("Справка: главное окно"),
        U("<h3>Главное окно</h3>"
          "<p>Слева — производители и модели каталога. Щелчок по модели или клавиша Enter "
          "показывают её страницу справа; щелчок правой кнопкой добавляет модель в отчёт "
          "(до пяти моделей на одной странице). Строка над деревом быстро находит "
          "производителя или модель по части названия, Esc возвращает всё дерево.</p>"
          "<p>Кнопка под деревом открывает панель поиска по параметрам.</p>"
          "<h3>Кнопки вверху, справа налево</h3><ul>"
          "<li>Информация о программе (Alt+И): «О программе...» и сайт разработчика.</li>"
          "<li>Настройки и служебные функции (Alt+Н): редактировать или добавить модель, "
          "«Поверх всех окон», экспорт каталога в CSV.</li>"
          "<li>Автоматическое обновление БД: окно обновления каталога.</li>"
          "<li>Предварительный просмотр (Ctrl+Shift+P) и Печать (Ctrl+P) показанной "
          "страницы.</li>"
          "<li>Сохранить информацию (Alt+С): страница в HTML (Ctrl+S) или PDF, экспорт "
          "карточки модели.</li></ul>"
          "<h3>Клавиши</h3><ul>"
          "<li>Tab и Shift+Tab переходят между кнопками и полями; пробел или Enter нажимают "
          "кнопку; стрелки и Enter выбирают пункт открытого меню.</li>"
          "<li>F1 — справка по открытому окну, Esc — закрыть редактор, критерии поиска "
          "или окно обновления, Delete в редакторе — удалить запись.</li></ul>"));
}

}  // namespace silvar::ui
