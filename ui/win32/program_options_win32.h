// --help and --version of the Windows window programs, answered before any window opens: on the
// standard output when it leads somewhere (a console, a pipe, a file), else on the console of
// the program that started this one, else in a box.
#pragma once

namespace stb {

// True when the command line asked for help or the version and the answer has been given: the
// program then ends. name is the program's (the version line's first word), description what
// the help says it does.
bool AnswerHelpAndVersion(const char* name, const char* description);

}  // namespace stb
