// Files on Windows, by wide name so that any UTF-8 path works whatever the code page: _wfopen
// for reading; for replacing, a new file beside the target written through a handle, flushed
// with FlushFileBuffers, then put in place with ReplaceFileW (which keeps the old file's
// attributes and security) or MoveFileExW when there was none.
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/file_access.h"
#include "common/windows_text.h"

namespace stb {
namespace {

constexpr const wchar_t* TEMP_SUFFIX = L".part";
// Names tried for the temporary file before giving up; each try that fails is another
// program's file.
constexpr unsigned TEMP_NAME_TRIES = 100;
// WriteFile takes at most a DWORD; write in pieces well below it.
constexpr std::size_t WRITE_PIECE = 1 << 20;

std::string SystemError(const std::string& what) {
    return what + ": " + SystemErrorText(GetLastError());
}

// Creates a new empty file beside path, open for writing; its handle and name, or
// INVALID_HANDLE_VALUE with why.
HANDLE CreateTempBeside(const std::wstring& path, const std::string& shownPath,
                        std::wstring& tempPath, std::string& why) {
    const unsigned stamp = GetCurrentProcessId() ^ GetTickCount();
    for (unsigned attempt = 0; attempt < TEMP_NAME_TRIES; ++attempt) {
        tempPath = path + TEMP_SUFFIX + std::to_wstring((stamp + attempt) % 1000000);
        const HANDLE file = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    why = SystemError(shownPath);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, const std::uint8_t* data, std::size_t length, std::string& why) {
    std::size_t done = 0;
    while (done < length) {
        const DWORD piece = static_cast<DWORD>(std::min(length - done, WRITE_PIECE));
        DWORD written = 0;
        if (!WriteFile(file, data + done, piece, &written, nullptr) || written == 0) {
            why = SystemError("write");
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

std::FILE* OpenRegularFile(const std::string& path, std::uint64_t& length, std::string& why) {
    const std::wstring wide = WideFromUtf8(path);
    std::FILE* file = _wfopen(wide.c_str(), L"rb");
    if (file == nullptr) {
        // A folder does not open here at all; it is still named for what it is.
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        const bool special = attributes != INVALID_FILE_ATTRIBUTES &&
                             (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0;
        why = special ? "not a regular file: " + path : "cannot open " + path;
        return nullptr;
    }
    struct _stat64 status {};
    if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG ||
        status.st_size < 0) {
        why = "not a regular file";
        std::fclose(file);  // read-only: nothing is lost when closing fails
        why = "not a regular file: " + path;
        return nullptr;
    }
    why.clear();
    length = static_cast<std::uint64_t>(status.st_size);
    return file;
}

bool SeekFile(std::FILE* file, std::uint64_t offset) {
    return offset <= static_cast<std::uint64_t>(INT64_MAX) &&
           _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool CheckReplaceable(const std::string& path, std::string& why) {
    const std::wstring wide = WideFromUtf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
            why = path + ": not a regular file";
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            why = path + ": the file is read-only";
            return false;
        }
    }
    std::wstring probe;
    const HANDLE file = CreateTempBeside(wide, path, probe, why);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    DeleteFileW(probe.c_str());
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::uint8_t* data, std::size_t length,
                         std::string& why) {
    const std::wstring wide = WideFromUtf8(path);
    std::wstring tempPath;
    const HANDLE file = CreateTempBeside(wide, path, tempPath, why);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool good = WriteAll(file, data, length, why);
    if (good && !FlushFileBuffers(file)) {
        why = SystemError("flush");
        good = false;
    }
    if (!CloseHandle(file) && good) {
        why = SystemError("close");
        good = false;
    }
    if (good) {
        const bool exists = GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
        const bool placed =
            exists ? ReplaceFileW(wide.c_str(), tempPath.c_str(), nullptr,
                                  REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0
                   : MoveFileExW(tempPath.c_str(), wide.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        if (!placed) {
            why = SystemError(path);
            good = false;
        }
    }
    if (!good) {
        DeleteFileW(tempPath.c_str());
        return false;
    }
    return true;
}

}  // namespace stb
