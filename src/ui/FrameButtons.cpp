#include "ui/FrameButtons.h"

#include <QVariant>
#include <QWidget>

#include "ui/PictureButton.h"

namespace silvar::ui {

namespace {

constexpr const char* kProperties[] = {"silvarCloseButton", "silvarHelpButton",
                                       "silvarRemoveButton"};

TPictureButton* Get(const QWidget* frame, const char* property) {
    return qobject_cast<TPictureButton*>(frame->property(property).value<QObject*>());
}

}  // namespace

void SetFrameButtons(QWidget* frame, const FrameButtons& buttons) {
    frame->setProperty(kProperties[0], QVariant::fromValue<QObject*>(buttons.close));
    frame->setProperty(kProperties[1], QVariant::fromValue<QObject*>(buttons.help));
    frame->setProperty(kProperties[2], QVariant::fromValue<QObject*>(buttons.remove));
}

FrameButtons FrameButtonsOf(const QWidget* frame) {
    if (!frame) return {};
    return {Get(frame, kProperties[0]), Get(frame, kProperties[1]), Get(frame, kProperties[2])};
}

}  // namespace silvar::ui
