// Why an extraction command refused to start. Nothing has been written when one of these is
// raised. The desktop program shows its own texts for the first two kinds
// ("Dialog_DirectoryNotFound", "Dialog_NotEnoughDS"); what() is a complete English message
// naming the folder or the entry for every kind.
#pragma once

#include "common/error.h"

#include <string>

namespace dravik {

class ExtractError : public Error {
public:
    enum class Kind {
        DirectoryNotFound,  // the output folder does not exist (or is not a folder)
        NotEnoughSpace,     // the bytes to write exceed the space available (or it is unknown)
        UnsafeName,         // an entry or folder name would leave the output folder
        ReplaceDeclined,    // files it would replace exist, and the face was told not to replace them
    };
    ExtractError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
    // The message is "FILE: REASON"; an UnsafeName refusal is an Error of kind UnsafeName.
    ExtractError(Kind kind, const std::string& file, const std::string& reason)
        : Error(kind == Kind::UnsafeName ? ErrorKind::UnsafeName : ErrorKind::Other, file, reason), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

}  // namespace dravik
