// The folder Browse last chose a file in, kept in the person's part of the registry so that the
// next run of the wizard opens there.
#pragma once

#include <string>

namespace stb {

// "" when none is kept or the kept one no longer exists.
std::string ReadLastFolder();
void WriteLastFolder(const std::string& folder);

}  // namespace stb
