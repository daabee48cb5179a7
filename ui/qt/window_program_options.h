// The options of the window programs (ui/wizard/window_arguments.h), taken before the window
// system is reached so that --help and --version work on a text console too. Qt's own options
// are left to QApplication.
#pragma once

#include <QString>

namespace stb {

// Sets the application's name and version; prints and exits for --help, --version or a usage
// error, and starts the trace asked for by --trace.
void TakeWindowArguments(int argc, char** argv, const QString& name, const QString& description);

}  // namespace stb
