#pragma once
// The game window's handlers that many controls share: a field handing the
// focus on, the cursor on entering, presses and clicks.
#include "platform/Window.h"

#include <string>

namespace win {
class Game;
}

namespace input {

// The handler of `control`'s `event` ("GotFocus", "MouseEnter", "MouseDown",
// "Action"). FunctionNotFoundException when no shared handler serves it.
plat::Handler sharedHandler(win::Game& g, const std::string& control, const std::string& event);

} // namespace input
