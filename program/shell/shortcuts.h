// Every keyboard shortcut of the main window and of the windows it opens, in one table, so that
// a key is given once per place where it acts. The menu entries take their keys from here (the
// menu shows them); the keys that controls handle themselves (Space and Enter in the file list,
// Escape for Stop, the preview's keys) are listed for the same check.
//
// Where a key acts:
//   Window      anywhere in the main window (menu entries, Stop)
//   FileList    the file list has the focus (it lies inside the main window, so its keys
//               must also differ from the Window keys)
//   SearchField the search field has the focus (also inside the main window)
//   Preview     a preview window (a window of its own)
#pragma once

#include <QKeySequence>

#include <array>
#include <string_view>

namespace dravik::ui {

enum class KeyPlace { Window, FileList, SearchField, Preview };

struct ShortcutRow {
    std::string_view command;  // what the key does (the action's objectName where it has one)
    std::string_view keys;     // QKeySequence's portable text
    KeyPlace place;
    // Who handles it: "menu" (an action of this objectName with this key) or "control"
    // (handled by the control itself).
    std::string_view owner;
};

inline constexpr std::array<ShortcutRow, 19> kShortcuts = {{
    {"win_open", "Ctrl+O", KeyPlace::Window, "menu"},
    {"win_extract_all", "Ctrl+E", KeyPlace::Window, "menu"},
    {"win_filter", "Ctrl+F", KeyPlace::Window, "menu"},
    {"win_find_next", "F3", KeyPlace::Window, "menu"},
    {"test_archive", "Ctrl+T", KeyPlace::Window, "menu"},
    {"subor_skoncit", "Ctrl+Q", KeyPlace::Window, "menu"},
    {"stop", "Esc", KeyPlace::Window, "control"},
    {"tick_selection", "Space", KeyPlace::FileList, "control"},
    {"preview_entry", "Return", KeyPlace::FileList, "control"},
    {"find", "Return", KeyPlace::SearchField, "control"},
    {"preview_close", "Esc", KeyPlace::Preview, "control"},
    {"preview_copy", "Ctrl+C", KeyPlace::Preview, "control"},
    // The archive editor's commands (the Edit menu). They act anywhere in the window, but a
    // line edit with the focus keeps its own editing keys (Del).
    {"edit_add_files", "Ins", KeyPlace::Window, "menu"},
    {"edit_rename", "F2", KeyPlace::Window, "menu"},
    {"edit_delete", "Del", KeyPlace::Window, "menu"},
    {"edit_open", "Shift+Return", KeyPlace::Window, "menu"},
    {"edit_save", "Ctrl+S", KeyPlace::Window, "menu"},
    {"edit_save_as", "Ctrl+Shift+S", KeyPlace::Window, "menu"},
    {"list_context_menu", "Menu", KeyPlace::FileList, "control"},
}};

// The key of `command` from the table; an empty sequence for a command not in it.
QKeySequence shortcutOf(std::string_view command);

// Whether keys given in `a` and in `b` can meet: the same place, or the window and a place
// inside it.
bool placesOverlap(KeyPlace a, KeyPlace b);

}  // namespace dravik::ui
