#pragma once

#include <string>

#include "platform/registry.h"

namespace norvak::settings {

// What the settings store found wrong with its file, told in the interface's language
// (`uiLanguage` as PickWording takes it): which file, where its content is now or why it
// cannot be used. File names are given as they are.
std::string describeSettingsFileProblem(const platform::RegistryProblem& problem, int uiLanguage);

}  // namespace norvak::settings
