// Texts that language files of earlier releases and of other translators lack. They are read
// with the lenient lookup and fall back to the built-in English text below, so a language file
// without them keeps working and a missing one never ends the program.
//
// Lookup is a prefix match, so every tag here begins with a prefix ("Err_", "Preview_", "Drag_",
// "Open_", "Stop_", "Ask_", "List_", "Win_", "Test_", "Edit_", "QtLocale") that no tag of the
// vocabulary (vocabulary.h) begins with
// and that begins none of them, and no tag here begins another one. A text with %1 and %2 has
// them replaced by values (QString::arg), so a translation may place them where its language
// wants them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace dravik {

struct ExtraText {
    std::string_view tag;
    std::string_view english;  // ASCII, so it is valid Windows-1250 as it stands
};

// Refusal texts ("Err_"): each is shown followed directly by a file's name, then the reason on
// a line of its own. Then the texts of the preview window ("Preview_") and of dragging entries
// out of the file list ("Drag_").
inline constexpr std::array<ExtraText, 83> kExtraTexts = {{
    {"Err_CannotOpen", "The file cannot be opened: "},
    {"Err_CannotRead", "The file cannot be read: "},
    {"Err_CannotWrite", "The file cannot be written: "},
    {"Err_CannotCreateFolder", "The folder cannot be created: "},
    {"Err_ArchiveTooShort", "The file is too short to be an archive: "},
    {"Err_ArchiveHeader", "The archive's header does not fit the file: "},
    {"Err_ArchiveNames", "The archive's table of names is damaged: "},
    {"Err_ArchiveRecords", "The archive's file records are damaged: "},
    {"Err_EntryDamaged", "A file inside the archive is damaged: "},
    {"Err_UnsafeName", "A name in the archive would be written outside the output folder: "},
    {"Err_NameNotStorable", "An archive cannot hold this name: "},
    {"Err_StoredLanguage", "The stored language file cannot be used, so the program starts in English: "},
    // The preview window: its title (followed by the entry's name), what it shows, and why it
    // shows less or nothing.
    {"Preview_Caption", "Preview: "},
    {"Preview_Picture", "Picture, width x height in pixels: "},
    {"Preview_Scaled", "Scaled down to fit the screen."},
    {"Preview_PlainText", "Text (Windows-1250)"},
    {"Preview_HexDump", "Binary data, in hexadecimal"},
    {"Preview_Cut", "The file is larger than 64 MiB. Only its first 64 MiB are shown."},
    {"Preview_Unreadable", "The file cannot be shown."},
    // Asked before a drag that would extract more than 256 MiB into the temporary folder.
    {"Drag_AskLarge", "The dragged files take more than 256 MiB. They are first extracted to a temporary folder. Continue?"},
    // An archive named on the command line that cannot be opened: the system's reason.
    {"Open_Reason", "Reason: "},
    // Stopping a long operation: the button, the question when the window is closed meanwhile,
    // and what a stopped extraction wrote (%1 of %2 files).
    {"Stop_Button", "Stop"},
    {"Stop_QuitCaption", "Quit"},
    {"Stop_QuitQuestion", "An operation is still running. Stop it and quit? (No lets it go on.)"},
    {"Stop_Extracted", "Stopped: %1 of %2 files written"},
    // Asked before an extraction replaces files already in its folder (%1 the folder, %2 how many).
    {"Ask_ReplaceCaption", "Replace files?"},
    {"Ask_ReplaceText", "The folder %1 already holds %2 files that this extraction would replace. Replace them?"},
    // The file list's columns, its filter and context menu ("List_"); the window's further
    // menu entries ("Win_"); testing an archive ("Test_": %1 entries sound; %1 of %2 damaged;
    // an entry that decodes to %1 bytes where the archive lists %2).
    {"List_Name", "Name"},
    {"List_Unpacked", "Unpacked"},
    {"List_Packed", "Packed"},
    {"List_Folder", "Folder"},
    {"List_FilterHint", "Filter: part of a name (Ctrl+F)"},
    {"List_HiddenTicks", "%1 ticked entries are hidden by the filter"},
    {"List_MenuPreview", "Preview"},
    {"List_MenuExtract", "Extract Selected"},
    {"List_MenuCopy", "Copy name"},
    {"Win_MenuOpen", "&Open archive..."},
    {"Win_MenuExtractAll", "Extract &all..."},
    {"Win_MenuFilter", "&Filter the list"},
    {"Win_MenuFindNext", "Find &next"},
    {"Test_Menu", "&Test archive"},
    {"Test_Caption", "Test archive"},
    {"Test_AllSound", "All %1 entries of the archive are sound."},
    {"Test_Damaged", "%1 of %2 entries are damaged. Double-click one to select it in the list."},
    {"Test_SizeDiffers", "decodes to %1 bytes, the archive lists %2"},
    {"Test_Close", "Close"},
    {"Test_SavedOnly", "Unsaved changes are not tested: this is the archive as it was last saved."},
    // The archive editor ("Edit_"): the Edit menu, the unsaved count, why an edit is refused,
    // the questions about unsaved edits, staged edits left by an earlier run and opened files.
    {"Edit_Title", "Edit"},
    {"Edit_MenuAdd", "Add files..."},
    {"Edit_MenuNewFolder", "New folder"},
    {"Edit_MenuRename", "Rename"},
    {"Edit_MenuReplace", "Replace..."},
    {"Edit_MenuDelete", "Delete"},
    {"Edit_MenuOpen", "Open"},
    {"Edit_MenuSaveNow", "Save"},
    {"Edit_MenuSaveAs", "Save As..."},
    {"Edit_MenuDiscard", "Discard changes"},
    {"Edit_Unsaved", "Unsaved changes: %1"},
    {"Edit_Refused", "This change cannot be made (%1): %2"},
    {"Edit_WhyExists", "An entry of this name (letter case aside) is already there."},
    {"Edit_WhyName", "An archive cannot hold this name (a control character, a drive name, a backslash, or no Windows-1250 form)."},
    {"Edit_WhyPlace", "An archive cannot hold this here (no files at the top, no folder whose name begins with a dot, no folder X inside a first-level folder X, regular files only)."},
    {"Edit_WhyLong", "A name may be at most 255 bytes long."},
    {"Edit_WhyFileSize", "A file in an archive must be smaller than 2 GiB."},
    {"Edit_WhyFull", "The archive would pass 2 GiB or hold more folders than the game allows."},
    {"Edit_WhyGone", "The entry or folder is not there."},
    {"Edit_WhyUnreadable", "The file cannot be read."},
    {"Edit_WhyOther", "%1"},
    {"Edit_NotEditable", "This archive cannot be changed: %1"},
    {"Edit_InUse", "The archive's changes are held elsewhere: %1"},
    {"Edit_AskCaption", "Unsaved changes"},
    {"Edit_AskSave", "The archive %1 has unsaved changes. Save them? (No discards them.)"},
    {"Edit_DiscardAsk", "Discard every unsaved change?"},
    {"Edit_RestoreAsk", "Changes to %1 were not saved when Dravik last ended. Restore them? (No discards them.)"},
    {"Edit_RestoreChanged", "Changes to %1 were not saved when Dravik last ended, and the archive has changed since. Save them as another archive? (No discards them.)"},
    {"Edit_ChangedOnDisk", "The archive %1 changed on disk since it was opened, so nothing was saved over it. Save the changes as another archive?"},
    {"Edit_SaveFailed", "The archive was not saved: %1"},
    {"Edit_NewFolderAsk", "The new folder, with the folders it lies in (MAPS/NEW):"},
    {"Edit_RenameAsk", "The new name, with its folders (MAPS/A.DAT):"},
    {"Edit_TargetAsk", "The folder inside the archive that takes the files:"},
    {"Edit_CannotOpen", "No application could open %1"},
    {"Edit_OpenedChanged", "The opened file %1 has changed. Update the archive with it?"},
    {"Edit_OpenedQuit", "Opened files changed and were not taken back into the archive. Quit anyway?"},
}};

// Header entry naming the locale of Qt's own texts (file dialogs, standard buttons): "de",
// "sk", ... An absent entry leaves Qt's English texts.
inline constexpr std::string_view kQtLocaleTag = "QtLocale";

// The built-in English text of an extra tag; "" for a tag that is not in kExtraTexts.
std::string_view extra_text_english(std::string_view tag);

// The text of `tag` in the language file `file_name` inside lang_folder(), as Windows-1250
// bytes; the built-in English text when the file cannot be read, lacks the tag or gives it an
// empty text. Never throws and never ends the program.
std::string lenient_lang_text(const std::string& file_name, std::string_view tag);

}  // namespace dravik
