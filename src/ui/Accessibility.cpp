#include "ui/Accessibility.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QMenu>
#include <QWidget>

#include "ui/PictureButton.h"

namespace silvar::ui {

namespace {

constexpr char kRoleProperty[] = "silvarAccessibleRole";

// A picture button: a button that a screen reader can name and press.
class PictureButtonAccessible : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(TPictureButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            return widget()->toolTip();
        }
        if (t == QAccessible::Description) {
            // The hint, when the name says something else.
            if (!widget()->accessibleDescription().isEmpty())
                return widget()->accessibleDescription();
            if (!widget()->accessibleName().isEmpty() &&
                widget()->accessibleName() != widget()->toolTip())
                return widget()->toolTip();
            return {};
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override {
        if (action == pressAction()) {
            if (widget()->isEnabled()) static_cast<TPictureButton*>(widget())->PerformClick();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

// A widget with the role given by SetAccessibleRole.
class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            if (widget()->isWindow()) return widget()->windowTitle();
            return QAccessibleWidget::text(t);
        }
        // A label's text is its value: the status line's name says what it
        // is, its value what it says now.
        if (t == QAccessible::Value || t == QAccessible::Description)
            if (auto* label = qobject_cast<QLabel*>(widget())) return label->text();
        return QAccessibleWidget::text(t);
    }
};

// A window: its controls, and the pop-up menus it opened while they are
// open. The toolkit reports no pop-up as a window of the application, so
// without this a screen reader finds no menu command by walking the window.
class WindowAccessible : public RoleAccessible {
public:
    explicit WindowAccessible(QWidget* widget) : RoleAccessible(widget, QAccessible::Window) {}

    int childCount() const override {
        return RoleAccessible::childCount() + static_cast<int>(OpenMenus().size());
    }
    QAccessibleInterface* child(int index) const override {
        const int own = RoleAccessible::childCount();
        if (index < own) return RoleAccessible::child(index);
        const QList<QMenu*> menus = OpenMenus();
        if (index - own >= menus.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(menus[index - own]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = RoleAccessible::indexOfChild(child);
        if (own >= 0) return own;
        const QList<QMenu*> menus = OpenMenus();
        for (int i = 0; i < menus.size(); ++i)
            if (child && child->object() == menus[i]) return RoleAccessible::childCount() + i;
        return -1;
    }

private:
    QList<QMenu*> OpenMenus() const {
        QList<QMenu*> open;
        for (QMenu* menu : widget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            if (menu->isVisible()) open.append(menu);
        return open;
    }
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property(kRoleProperty);
    if (role.isValid()) {
        const auto r = static_cast<QAccessible::Role>(role.toInt());
        if (r == QAccessible::Window) return new WindowAccessible(widget);
        return new RoleAccessible(widget, r);
    }
    if (className == QLatin1String("silvar::ui::TPictureButton"))
        return new PictureButtonAccessible(static_cast<TPictureButton*>(widget));
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

void SetAccessibleRole(QWidget* widget, QAccessible::Role role) {
    InstallAccessibility();
    widget->setProperty(kRoleProperty, static_cast<int>(role));
}

}  // namespace silvar::ui
