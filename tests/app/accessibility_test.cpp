// The main window as a screen reader sees it, read from outside the program
// over AT-SPI: the window with its caption, the tool buttons named by their
// hints, the tree and the status line by their purpose, and the pop-up menus
// with their items once a button opens them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/engine_check.h"
#include "catalog/program.h"
#include "platform/registry.h"
#include "support/atspi.h"
#include "support/demo_folder.h"
#include "support/temp_dir.h"

namespace silvar {
namespace {

namespace fs = std::filesystem;
using testing::AtspiRun;
using testing::FindControl;
using testing::RunAtspiSteps;
using testing::TempDir;

// A fresh copy of the demo folder the build makes, with the engine
// registered in a registry file of its own.
class DemoFolder {
public:
    DemoFolder() {
        testing::CopyDemoFolder(program());
        fs::remove(program() + "/system/phones.cfg");
        fs::create_directories(dir_ / "engine");
        for (auto f : app::kEngineFiles)
            testing::WriteFile(dir_ / ("engine/" + std::string(f)), "x");
        Registry(registry())
            .WriteString(Registry::kLocalMachine, program::kEngineKey, "DLLPath", dir_ / "engine");
    }
    std::string program() const { return dir_ / "program"; }
    std::string registry() const { return dir_ / "registry.ini"; }

private:
    TempDir dir_;
};

const std::string kWindow = "БД \"Силвар\"";

TEST(Accessibility, TheMainWindowItsButtonsTreeStatusLineAndMenusHaveRolesAndNames) {
    DemoFolder folder;
    const AtspiRun run = RunAtspiSteps(
        SILVAR_EXE, folder.program(),
        {{"SILVAR_REGISTRY_FILE", folder.registry()}, {"QT_QPA_PLATFORM", "xcb"}},
        {"wait frame " + kWindow, "dump", "press push_button Настройки и служебные функции...",
         "wait popup_menu Настройки и служебные функции", "dump", "key Escape",
         "press push_button Информация о программе...", "wait popup_menu Информация о программе",
         "dump"});
    if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
    ASSERT_TRUE(run.passed) << run.output;
    ASSERT_EQ(run.dumps.size(), 3u) << run.output;

    const auto& window = run.dumps[0];
    EXPECT_NE(FindControl(window, "frame", kWindow), nullptr) << run.output;
    for (const char* hint : {"Информация о программе...", "Настройки и служебные функции...",
                             "Автоматическое обновление БД...", "Предварительный просмотр...",
                             "Печать...", "Сохранить информацию...", "Панель поиска..."})
        EXPECT_NE(FindControl(window, "push_button", hint), nullptr) << hint << "\n" << run.output;
    const auto* preview = FindControl(window, "push_button", "Предварительный просмотр...");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->states.find("enabled"), std::string::npos) << "disabled at start";
    EXPECT_NE(FindControl(window, "tree", "Производители и модели"), nullptr) << run.output;
    EXPECT_NE(FindControl(window, "status_bar", "Строка состояния"), nullptr) << run.output;
    EXPECT_NE(FindControl(window, "text", "Быстрый поиск производителя или модели"), nullptr)
        << run.output;

    const auto& settings = run.dumps[1];
    for (const char* item : {"Редактировать", "Добавить", "Поверх всех окон"})
        EXPECT_NE(FindControl(settings, "menu_item", item), nullptr) << item << "\n" << run.output;
    const auto& info = run.dumps[2];
    for (const char* item : {"О программе...", "На сайт разработчика..."})
        EXPECT_NE(FindControl(info, "menu_item", item), nullptr) << item << "\n" << run.output;
}

// The page in the browser view is read as a screen reader reads it: the
// start page's text, then, after a model is opened from the keyboard, the
// model page's captions and values (the page's tree follows the page).
TEST(Accessibility, ThePagesTextIsReadAndFollowsThePageShown) {
    DemoFolder folder;
    const AtspiRun run = RunAtspiSteps(
        SILVAR_EXE, folder.program(),
        {{"SILVAR_REGISTRY_FILE", folder.registry()}, {"QT_QPA_PLATFORM", "xcb"}},
        {"wait frame " + kWindow, "text Добро пожаловать!",
         "focus text Быстрый поиск производителя или модели", "type 8310", "key Return",
         "text Год выпуска", "text 8310"},
        120);
    if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
    ASSERT_TRUE(run.passed) << run.output;
}

// The search's criteria lie over the page: while they are shown a screen
// reader reads the criteria, not the page beneath; once they are closed it
// reads the page again.
TEST(Accessibility, ThePageUnderTheSearchCriteriaIsNotRead) {
    DemoFolder folder;
    const AtspiRun run = RunAtspiSteps(
        SILVAR_EXE, folder.program(),
        {{"SILVAR_REGISTRY_FILE", folder.registry()}, {"QT_QPA_PLATFORM", "xcb"}},
        {"wait frame " + kWindow, "text Добро пожаловать!", "press push_button Панель поиска...",
         "wait push_button Найти", "gone Добро пожаловать!",
         "press push_button Закрыть критерии поиска", "text Добро пожаловать!"},
        120);
    if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
    ASSERT_TRUE(run.passed) << run.output;
}

// "О программе..." and a frame's "?" open windows whose text a screen reader
// reads: the About window tells the catalog's count, the editor's help its
// buttons.
TEST(Accessibility, TheAboutWindowAndAFramesHelpAreRead) {
    DemoFolder folder;
    const AtspiRun run = RunAtspiSteps(
        SILVAR_EXE, folder.program(),
        {{"SILVAR_REGISTRY_FILE", folder.registry()}, {"QT_QPA_PLATFORM", "xcb"}},
        {"wait frame " + kWindow, "press push_button Информация о программе...",
         "press menu_item О программе...", "text Моделей в каталоге:", "text SQLite",
         "press push_button Закрыть", "press push_button Настройки и служебные функции...",
         "press menu_item Добавить", "press push_button Справка",
         "text Удалить запись (Delete)"},
        120);
    if (!run.skipReason.empty()) GTEST_SKIP() << run.skipReason;
    ASSERT_TRUE(run.passed) << run.output;
}

}  // namespace
}  // namespace silvar
