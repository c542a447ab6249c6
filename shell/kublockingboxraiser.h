#pragma once

// A click on a window that a modal box blocks makes that window the active one (the window
// manager does), and the keys then go to a window that takes none: Escape and Return would go
// nowhere until the box is clicked. Watched, the box comes to the front with the keyboard instead.
namespace kuBlockingBoxRaiser {

// From now on, for every window of the application.
void watchApplication();

} // namespace kuBlockingBoxRaiser
