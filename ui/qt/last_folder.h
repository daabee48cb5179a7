// The folder the file dialogs of Browse open in: the one the person last chose a file in, kept
// between runs in the wizard's settings.
#pragma once

#include <QString>

namespace stb {

// The folder last used, or empty when none is known or it no longer exists.
QString LastFolder();

// Keeps the folder of a chosen file for the next dialog, in this run and the next.
void RememberFolderOf(const QString& chosenFile);

}  // namespace stb
