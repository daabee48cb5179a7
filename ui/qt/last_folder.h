// The folder the file dialogs of Browse open in, kept between runs in the wizard's settings.
#pragma once

#include <QString>

namespace stb {

// The folder kept last, or empty when none is.
QString StoredLastFolder();

void StoreLastFolder(const QString& folder);

}  // namespace stb
