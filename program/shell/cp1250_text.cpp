/*
 * Goes through the core's conversion to UTF-8, then builds the QString from that UTF-8.
 */
#include "shell/cp1250_text.h"

#include "common/text_encoding.h"

namespace dravik::ui {

QString fromCp1250(const std::string& cp1250) { return QString::fromStdString(cp1250_to_utf8(cp1250)); }

}  // namespace dravik::ui
