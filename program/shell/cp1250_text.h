// Archive names and language texts are Windows-1250 bytes; widgets take Unicode. This is the
// one place the shell turns the one into the other.
#pragma once

#include <QString>

#include <string>

namespace dravik::ui {

// Any byte string is accepted; bytes that have no Windows-1250 character come out as the
// core's conversion gives them.
QString fromCp1250(const std::string& cp1250);

}  // namespace dravik::ui
