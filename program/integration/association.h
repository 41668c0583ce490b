// Registers the program as the desktop's handler of ".fs" and ".addon" files (per user,
// freedesktop.org way): a shared-mime-info package, a desktop entry, the icon and the
// default-application lines in mimeapps.list.
#pragma once

class TForm1;

namespace dravik::integration {

// The "Tools", "Associate with .fs" command: asks Yes/No, writes the ".fs" group then the
// ".addon" group, then confirms with Dialog_AllDone. A failed write stops the command and
// shows the error; what was written before stays.
void asociaciaExecute(TForm1& main);

}  // namespace dravik::integration
