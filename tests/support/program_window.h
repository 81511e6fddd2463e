#pragma once
// The main window and the data module of a test, made and ended in the order
// the program's entry point uses: the window, then the data module (which
// writes into the window's status line); at the end the data module first,
// then the window. Tests that end them in another order would not see what
// the program does.
#include <memory>

#include "app/DataModule.h"
#include "app/MainForm.h"

namespace silvar::testing {

inline std::unique_ptr<ui::TMainForm> MakeProgramWindow() {
    auto form = std::make_unique<ui::TMainForm>();
    ui::MainForm = form.get();
    ui::DM = new ui::TDM(*form);
    return form;
}

inline void EndProgramWindow(std::unique_ptr<ui::TMainForm>& form) {
    delete ui::DM;
    ui::DM = nullptr;
    form.reset();
    ui::MainForm = nullptr;
}

}  // namespace silvar::testing
