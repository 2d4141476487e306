#pragma once
// Which action each event of the window runs.

#include "app/qt/qt_window.h"

namespace bv {

class MainActions;

// The window's events bound to `actions`, which must outlive the window.
WindowEvents EventsFor(MainActions& actions);

}  // namespace bv
