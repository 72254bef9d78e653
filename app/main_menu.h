#pragma once
// The program's main menu: the application, Edit and Window menus with their
// standard actions and key equivalents.

#include "platform/application_shell.h"

namespace tessadex {

platform::MainMenu makeMainMenu();

} // namespace tessadex
