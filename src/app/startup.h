#pragma once

class QApplication;

namespace app {

// The program's start-up: title, splash window, data modules, main window, login dialog,
// event loop, and the end. Returns the program's exit code.
int run(QApplication& application);

}  // namespace app
