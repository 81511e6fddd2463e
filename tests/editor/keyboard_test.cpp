// The running main window driven from the keyboard alone, as a user without
// a mouse does: Tab reaches every tool button in the order they stand, Space
// opens a button's menu and the arrows and Return choose "Добавить"; Esc
// leaves the editor as its cross does; Delete asks before deleting; the
// shortcuts press their buttons; F1, "?" and "О программе..." open their
// windows with the texts a screen reader then reads.
#include <QApplication>
#include <QMenu>
#include <QTextBrowser>
#include <QTimer>
#include <functional>

#include "app/AboutForm.h"
#include "app/QuickFilter.h"
#include "editor_fixture.h"
#include "ui/HelpWindow.h"

namespace silvar::ui {
namespace editor_test {
namespace {

class KeyboardTest : public EditorTest {
protected:
    TMainForm& StartActive() {
        TMainForm& f = Start();
        f.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }

    // A key as the user types it, to the control that has the focus.
    void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        QWidget* focus = Focus();
        ASSERT_NE(focus, nullptr);
        if (text.isEmpty())
            QTest::keyClick(focus, key, modifiers);
        else
            QTest::sendKeyEvent(QTest::Click, focus, key, text, modifiers);
        QApplication::processEvents();
    }
    // The focused control; after a dialog closed, the window is made active
    // again first, as the desktop does.
    QWidget* Focus() {
        if (!QApplication::focusWidget() && form_) {
            form_->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        }
        return QApplication::focusWidget();
    }

    // Runs what opens a modal window and hands the window to look, then
    // closes it; false when no modal window came.
    bool WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& look) {
        bool came = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || came) return;
            came = true;
            look(modal);
            modal->close();
        });
        poll.start();
        open();
        QApplication::processEvents();
        return came;
    }

    static QString TextOf(QWidget* window) {
        auto* text = window->findChild<QTextBrowser*>();
        return text ? text->toPlainText() : QString();
    }
};

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

TEST_F(KeyboardTest, TabReachesTheToolButtonsInTheirOrderAndSpaceOpensAMenu) {
    Add(kTwo);
    TMainForm& f = StartActive();
    f.SetUiMode(0);  // every tool button enabled
    f.Image7->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), f.Image7);
    // Left to right as they stand, then the navigation panel.
    const std::vector<QWidget*> order = {f.Image6, f.Image5,       f.Image4,    f.Image2,
                                         f.Image1, f.QuickFilter1, f.TreeView1, f.Image8};
    for (QWidget* next : order) {
        Type(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // The focused button wears a mark; the same button without focus does not.
    f.Image2->setFocus(Qt::TabFocusReason);
    const QImage focused = f.Image2->grab().toImage();
    f.Image1->setFocus(Qt::TabFocusReason);
    EXPECT_NE(f.Image2->grab().toImage(), focused) << "no visible focus mark";

    // Tab onto the settings button, Space opens its menu; the first item is
    // disabled without a shown model, so Down lands on "Добавить".
    f.SetUiMode(1);
    f.SetUiMode(2);
    f.N4->setEnabled(false);
    f.Image1->setFocus(Qt::TabFocusReason);
    Type(Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), f.Image2);
    QTest::mouseClick(f.Image2, Qt::LeftButton);
    ASSERT_TRUE(f.PopupMenu1->isVisible());
    const QPoint clicked = f.PopupMenu1->pos();
    f.PopupMenu1->hide();
    Type(Qt::Key_Space);
    ASSERT_TRUE(f.PopupMenu1->isVisible());
    EXPECT_EQ(f.PopupMenu1->pos(), clicked) << "the keyboard opens the menu where a click does";
    QTest::keyClick(f.PopupMenu1, Qt::Key_Down);
    EXPECT_EQ(f.PopupMenu1->activeAction(), f.N1);
    QTest::keyClick(f.PopupMenu1, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(EditorShown()) << "Return chose \"Добавить\"";
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Insert);

    // Esc leaves the editor as the cross does: nothing stored, start page.
    Frame().Image1->setFocus(Qt::TabFocusReason);
    Type(Qt::Key_Escape);
    EXPECT_FALSE(EditorShown());
    EXPECT_TRUE(f.MainFrame1->isVisible());
    EXPECT_EQ(DM->Tel.State(), db::DataSetState::Browse);
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"}));
}

TEST_F(KeyboardTest, ReturnPressesEveryPictureButtonAndADisabledOneNotAtAll) {
    Add(kTwo);
    TMainForm& f = StartActive();
    Choose("Nokia", "3310");
    EditCurrent();
    ASSERT_TRUE(EditorShown());
    TEditFrame& e = Frame();
    DM->Tel.First();
    e.Image3->setFocus(Qt::TabFocusReason);  // next record
    Type(Qt::Key_Return);
    EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel), "C35");
    e.Image2->setFocus(Qt::TabFocusReason);  // prior record
    Type(Qt::Key_Space);
    EXPECT_EQ(DM->Tel.FieldAsText(catalog::kModel), "3310");
    // A key presses nothing a click could not: the save button is disabled
    // while the editor is open, so its Alt key opens no menu.
    ASSERT_FALSE(f.Image7->isEnabled());
    Type(Qt::Key_C, Qt::AltModifier, U("c"));
    EXPECT_FALSE(f.PopupMenu2->isVisible());
}

TEST_F(KeyboardTest, DeleteInTheEditorAsksFirstAndInAFieldEditsTheText) {
    Add(kTwo);
    StartActive();
    Choose("Nokia", "3310");
    EditCurrent();
    TEditFrame& e = Frame();
    // In a text box Delete deletes a letter, no record.
    e.DBEdit2->setFocus(Qt::TabFocusReason);
    e.DBEdit2->setCursorPosition(0);
    Type(Qt::Key_Delete);
    EXPECT_EQ(e.DBEdit2->text(), U("310"));
    EXPECT_TRUE(questions_.empty());
    e.Image9->PerformClick();  // the edit cancelled
    // Elsewhere in the editor it is the delete button: asked, "Нет" keeps it.
    e.Image1->setFocus(Qt::TabFocusReason);
    DM->Tel.First();
    answers_.push_back(QuestionAnswer::No);
    Type(Qt::Key_Delete);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(Models(), (std::vector<std::string>{"3310", "C35"}));
    answers_.push_back(QuestionAnswer::Yes);
    Type(Qt::Key_Delete);
    EXPECT_EQ(questions_.size(), 2u);
    EXPECT_EQ(Models(), (std::vector<std::string>{"C35"}));
}

TEST_F(KeyboardTest, ShortcutsPressTheirButtonsAndTheHintsTellThem) {
    Add(kTwo);
    TMainForm& f = StartActive();
    // Each key is told in its button's hint; the name stays the hint.
    const std::vector<std::pair<TPictureButton*, const char*>> hints = {
        {f.Image6, "Печать... (Ctrl+P)"},
        {f.Image5, "Предварительный просмотр... (Ctrl+Shift+P)"},
        {f.Image1, "Информация о программе... (Alt+И)"},
        {f.Image2, "Настройки и служебные функции... (Alt+Н)"},
        {f.Image7, "Сохранить информацию... (Alt+С)"}};
    for (const auto& [button, hint] : hints) EXPECT_EQ(button->toolTip(), U(hint));
    EXPECT_EQ(f.Image6->accessibleName(), U("Печать..."));
    EXPECT_EQ(f.CHTML1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    f.TreeView1->setFocus();

    // Print: nothing while the button is disabled, the print dialog once not.
    EXPECT_FALSE(WithModal([&] { Type(Qt::Key_P, Qt::ControlModifier); }, [](QWidget*) {}));
    Choose("Nokia", "3310");
    f.MainFrame1CppWebBrowser1DocumentComplete(QString::fromStdString(f.TempPagePath));
    QString printDialog;
    EXPECT_TRUE(WithModal([&] { Type(Qt::Key_P, Qt::ControlModifier); },
                          [&](QWidget* w) { printDialog = w->objectName(); }));
    EXPECT_EQ(printDialog, QStringLiteral("PrintDialog"));

    // Ctrl+S saves the page as HTML, through the save dialog.
    std::vector<QString> asked;
    SetFileDialogAnswerer([&](const FileDialogRequest& r) {
        asked.push_back(r.caption);
        return QString();
    });
    Type(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(asked, (std::vector<QString>{U("Сохранить как")}));

    // Alt+letters open the menus, the Cyrillic letter and the Latin one on
    // the same key alike.
    struct AltKey {
        Qt::Key key;
        const char* text;
        QMenu* menu;
    };
    for (const AltKey& k : {AltKey{Qt::Key(0x41D), "н", f.PopupMenu1},  // Н
                            AltKey{Qt::Key_Y, "y", f.PopupMenu1},
                            AltKey{Qt::Key(0x418), "и", f.PopupMenu3},  // И
                            AltKey{Qt::Key(0x421), "с", f.PopupMenu2},  // С
                            AltKey{Qt::Key_C, "c", f.PopupMenu2}}) {
        Type(k.key, Qt::AltModifier, U(k.text));
        EXPECT_TRUE(k.menu->isVisible()) << k.text;
        k.menu->hide();
        QApplication::processEvents();
    }
}

TEST_F(KeyboardTest, EscInTheQuickFilterStillRestoresTheTree) {
    Add(kTwo);
    TMainForm& f = StartActive();
    f.QuickFilter1->setFocus();
    QTest::keyClicks(f.QuickFilter1, "C35");
    QApplication::processEvents();
    Type(Qt::Key_Escape);
    EXPECT_TRUE(f.QuickFilter1->text().isEmpty()) << "no frame to leave: the key is the filter's";
}

TEST_F(KeyboardTest, HelpOfEachFrameAndTheAboutWindow) {
    Add(kTwo);
    TMainForm& f = StartActive();
    f.TreeView1->setFocus();
    // The window of that caption, open beside the program (at most one).
    auto opened = [](const QString& title) -> QDialog* {
        QDialog* found = nullptr;
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == title) {
                found = d;
                ++count;
            }
        EXPECT_LE(count, 1) << title.toStdString();
        return found;
    };
    // The text has the focus, so a screen reader starts reading it; it is
    // named for the window.
    auto read = [](QDialog* w) {
        auto* browser = w->findChild<QTextBrowser*>();
        EXPECT_NE(browser, nullptr);
        if (!browser) return QString();
        EXPECT_EQ(w->focusWidget(), browser);
        EXPECT_FALSE(browser->accessibleName().isEmpty());
        return browser->toPlainText();
    };
    Type(Qt::Key_F1);
    QDialog* main = opened(U("Справка: главное окно"));
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(read(main).contains(U("Ctrl+P")));
    main->close();

    f.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
    Choose("Nokia", "3310");
    EditCurrent();
    Frame().Image1->setFocus(Qt::TabFocusReason);
    Type(Qt::Key_F1);
    QDialog* editor = opened(U("Справка: редактор записей"));
    ASSERT_NE(editor, nullptr);
    const QString editorHelp = read(editor);
    EXPECT_TRUE(editorHelp.contains(U("Удалить запись (Delete)")));
    // The help names every kind of picture "Выбрать..." takes (BMP was left out).
    for (const char* kind : {"GIF", "PNG", "JPEG", "BMP"})
        EXPECT_TRUE(editorHelp.contains(QString::fromLatin1(kind))) << kind;
    editor->close();
    QApplication::processEvents();
    QTest::mouseClick(Button("Image13"), Qt::LeftButton);  // the "?" button
    editor = opened(U("Справка: редактор записей"));
    ASSERT_NE(editor, nullptr);
    QTest::mouseClick(Button("Image13"), Qt::LeftButton);  // again: the same window
    EXPECT_EQ(opened(U("Справка: редактор записей")), editor);
    editor->close();
    QApplication::processEvents();

    // "О программе...": name, version, the catalog's file and its count, the
    // libraries with their licences.
    f.N5->trigger();
    QDialog* about = opened(U("О программе"));
    ASSERT_NE(about, nullptr);
    const QString text = read(about);
    for (const QString& part :
         {U("БД Силвар 3.0"), U("Версия 3.0"),
          U("Каталог: ") + QString::fromStdString((dir_ / "system/phones.db")),
          U("Моделей в каталоге: 2"), U("Qt "), U("GNU LGPL 3"), U("SQLite"), U("libcurl"),
          U("QtKeychain"), U("LibreOffice")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    about->close();
}

}  // namespace
}  // namespace editor_test
}  // namespace silvar::ui
