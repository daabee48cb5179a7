// The options of the window programs: --help and --version, answered before the window system
// is reached so that they work on a text console too. Qt's own options are QApplication's.
#pragma once

#include <QString>

namespace stb {

// Sets the application's name and version; prints and exits for --help or --version.
void AnswerHelpAndVersion(int argc, char** argv, const QString& name, const QString& description);

}  // namespace stb
