#pragma once
// Questions of the dialog seam in the widget tests: one that no test answers
// fails the test (instead of waiting for a person) and is answered with the
// choice that changes nothing.
#include <gtest/gtest.h>

#include "ui/Dialogs.h"

namespace silvar::testing {

inline void QuestionsFailTheTest() {
    ui::SetQuestionAnswerer([](const ui::DialogQuestion& q) {
        ADD_FAILURE() << "a question no test answers: " << q.text.toStdString();
        return q.buttons == ui::QuestionButtons::YesNoCancel ? ui::QuestionAnswer::Cancel
                                                             : ui::QuestionAnswer::No;
    });
}

}  // namespace silvar::testing
