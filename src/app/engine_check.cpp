#include "app/engine_check.h"

#include <filesystem>

#include "catalog/program.h"

namespace silvar::app {

EngineCheckResult CheckEngineRegistration(const Registry& registry) {
    if (!registry.KeyExists(Registry::kLocalMachine, program::kEngineKey))
        return {EngineStatus::KeyMissing, {}};
    const std::string dllPath =
        registry.ReadString(Registry::kLocalMachine, program::kEngineKey, "DLLPath");
    for (auto file : kEngineFiles) {
        std::error_code ec;
        if (!std::filesystem::exists(dllPath + "/" + std::string(file), ec))
            return {EngineStatus::FileMissing, std::string(file)};
    }
    return {};
}

std::string_view EngineMessage(EngineStatus status) {
    switch (status) {
        case EngineStatus::KeyMissing:
            return "Не найдены BDE драйвера. Сейчас будет произведена их установка! После "
                   "установки желательно перезагрузить компьютер!";
        case EngineStatus::FileMissing:
            return "Найдены не все необходимые библиотеки BDE драйвера. Сейчас будет "
                   "произведена их переустановка!";
        case EngineStatus::Present: break;
    }
    return {};
}

void EnsureProgramKey(Registry& registry) {
    if (!registry.KeyExists(Registry::kLocalMachine, program::kProgramKey))
        registry.CreateKey(Registry::kLocalMachine, program::kProgramKey);
}

}  // namespace silvar::app
