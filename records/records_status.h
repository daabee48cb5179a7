// What every records operation returns: a code the caller can act on and, when it failed, a
// reason a person can read (with the file or server it concerns, never a password).
#pragma once

#include <string>
#include <utility>

namespace stb::records {

enum class RecordsCode {
    Ok,
    CannotOpen,    // the file or its folder cannot be made or opened
    NotADatabase,  // the file exists but is no records database, or it is damaged
    ReadOnly,      // the file or its folder may not be written
    TooNew,        // written by a newer program whose schema this one does not know
    Busy,          // other writers held it longer than the busy time-out
    Failed,        // any other database failure
    ServerUnreachable,
    ServerRefused,  // the server answered but would not take the records
    BadArgument,
};

struct RecordsStatus {
    RecordsCode code = RecordsCode::Ok;
    std::string reason;

    bool ok() const { return code == RecordsCode::Ok; }
    static RecordsStatus Success() { return {}; }
    static RecordsStatus Failure(RecordsCode code, std::string reason) {
        return {code, std::move(reason)};
    }
};

}  // namespace stb::records
