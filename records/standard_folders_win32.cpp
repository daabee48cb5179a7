// The user's local application data folder for the records (they belong to this PC) and the
// roaming one for the settings, as the system names them: a profile moved to another drive or
// redirected by policy is found where it is.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "common/utf8_path.h"
#include "common/windows_text.h"
#include "records/standard_folders.h"

namespace stb::records {
namespace {

// Empty when the system cannot name the folder; the memory it hands back is always freed.
std::string KnownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::string folder;
    if (SUCCEEDED(result) && path != nullptr) {
        folder = Utf8FromWide(path);
    }
    CoTaskMemFree(path);
    return folder;
}

std::string ProgramFolder(const std::string& folder) {
    return folder.empty() ? folder : Utf8FromPath(PathFromUtf8(folder) / "stbflash");
}

}  // namespace

StandardFolders StandardRecordsFolders() {
    return {ProgramFolder(KnownFolder(FOLDERID_LocalAppData)),
            ProgramFolder(KnownFolder(FOLDERID_RoamingAppData))};
}

}  // namespace stb::records
