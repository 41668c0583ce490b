// The captions that one translation pass sets, in the order they are set. Both the strict
// pass at start-up and the chooser's Apply walk this table from top to bottom (the order
// decides which missing tag is reported first), and the windows take their built-in
// captions from it, so each English caption exists once.
#pragma once

#include <array>
#include <string_view>

namespace dravik {

// Which property of the control a row sets.
enum class UiProperty {
    WindowTitle,    // the window's own title; `control` is the form ("Form3")
    ColumnHeading,  // heading of column `index` (1-based) of a list view
    Caption,        // the text of a label, button, group box or tab page
    MenuTitle,      // top-level menu number `menu` (1-based) of the menu bar `control`
    MenuEntry,      // entry `index` (1-based, the separator counts) of top-level menu `menu`
    StatusPanel,    // text of panel `index` (1-based) of the status bar `control`
};

struct TranslationRow {
    std::string_view tag;
    std::string_view window;   // class name: "TForm1" main window, "TForm3" chooser, "Tlogoform" about box
    std::string_view control;  // object name of the control ("tl_pouzit", "Label1", "manazer")
    UiProperty property;
    int menu;                  // MenuTitle/MenuEntry: position in the menu bar; else 0
    int index;                 // ColumnHeading/MenuEntry/StatusPanel: position; else 0
    // The built-in caption, Windows-1250 bytes like every language text (one caption holds
    // Slovak letters): convert with cp1250_to_utf8 before showing. A '&' marks a menu's access key.
    std::string_view english;
};

inline constexpr std::array<TranslationRow, 56> kTranslationTable = {{
    {"LangChoose", "TForm3", "Form3", UiProperty::WindowTitle, 0, 0, "Choose Language"},
    {"LangLanguage", "TForm3", "jazyk", UiProperty::ColumnHeading, 0, 1, "Language"},
    {"LangAuthor", "TForm3", "jazyk", UiProperty::ColumnHeading, 0, 2, "Author"},
    {"LangApply", "TForm3", "tl_pouzit", UiProperty::Caption, 0, 0, "Apply"},
    {"LangClose", "TForm3", "tl_zrusit", UiProperty::Caption, 0, 0, "Close"},
    {"About_ForGames", "Tlogoform", "Label1", UiProperty::Caption, 0, 0, "For games:"},
    {"About_MailMe", "Tlogoform", "Label6", UiProperty::Caption, 0, 0, "mail me"},
    {"About_Warring", "Tlogoform", "Label4", UiProperty::Caption, 0, 0,
     "Autor neberie \x9e" "iadnu zodpovednos\x9d" " za \x9a" "kody sp\xf4" "soben\xe9"
     " nespr\xe1" "vnym pou\x9e\xed" "van\xed" "m!!"},
    {"About_Backups", "Tlogoform", "Label5", UiProperty::Caption, 0, 0, "!!! DON'T FORGET ON BACKUPS !!!"},
    {"Menu_File", "TForm1", "manazer", UiProperty::MenuTitle, 1, 0, "&File"},
    {"Menu_File_Exit", "TForm1", "manazer", UiProperty::MenuEntry, 1, 1, "&Exit"},
    {"Menu_Tools", "TForm1", "manazer", UiProperty::MenuTitle, 2, 0, "&Tools"},
    {"Menu_Tools_Associate", "TForm1", "manazer", UiProperty::MenuEntry, 2, 1, "&Associate with .fs "},
    {"Menu_Tools_Language", "TForm1", "manazer", UiProperty::MenuEntry, 2, 3, "&Language"},
    {"Menu_Tools_MoreLanguages", "TForm1", "manazer", UiProperty::MenuEntry, 2, 4, "Download more languages"},
    {"Menu_Help", "TForm1", "manazer", UiProperty::MenuTitle, 3, 0, "&Help"},
    {"Menu_Help_Manual", "TForm1", "manazer", UiProperty::MenuEntry, 3, 1, "&Manual"},
    {"Menu_Help_About", "TForm1", "manazer", UiProperty::MenuEntry, 3, 2, "&About ..."},
    {"Tab1", "TForm1", "tab_extraktor", UiProperty::Caption, 0, 0, "Extract from \".FS\" file"},
    {"Tab2", "TForm1", "tab_kreator", UiProperty::Caption, 0, 0, "Create \".FS\" file"},
    {"Tab1_Source", "TForm1", "skupina_zdroj", UiProperty::Caption, 0, 0, " Source "},
    {"Tab1_Source_Path", "TForm1", "Label1", UiProperty::Caption, 0, 0, "Path:"},
    {"Browse", "TForm1", "Button1", UiProperty::Caption, 0, 0, "Browse"},
    {"Tab1_FileInfor", "TForm1", "skupina_info", UiProperty::Caption, 0, 0, " File Informations "},
    {"Tab1_FileInfor_TypeFS", "TForm1", "Label3", UiProperty::Caption, 0, 0, "Type of fs :"},
    {"Tab1_FileInfor_Size", "TForm1", "Label9", UiProperty::Caption, 0, 0, "Size :"},
    {"Tab1_FileInfor_NumDirs", "TForm1", "Label4", UiProperty::Caption, 0, 0, "Number of Dirs. :"},
    {"Tab1_FileInfor_NumFiles", "TForm1", "Label5", UiProperty::Caption, 0, 0, "Number of files :"},
    {"Tab1_FileInfor_NeededDS", "TForm1", "Label6", UiProperty::Caption, 0, 0, "Needed diskspace :"},
    {"Tab1_Output", "TForm1", "skupina_vystup", UiProperty::Caption, 0, 0, " Output "},
    {"Tab1_Output_Path", "TForm1", "Label2", UiProperty::Caption, 0, 0, "Path:"},
    {"Browse", "TForm1", "kde_ulozit", UiProperty::Caption, 0, 0, "Browse"},
    {"Tab1_FileList", "TForm1", "skupina_zoznam", UiProperty::Caption, 0, 0, " File List "},
    {"Tab1_File_Info", "TForm1", "GroupBox1", UiProperty::Caption, 0, 0, " File Info "},
    {"Tab1_File_Info_Filename", "TForm1", "Label7", UiProperty::Caption, 0, 0, "Filename :"},
    {"Tab1_File_Info_Offset", "TForm1", "Label8", UiProperty::Caption, 0, 0, "Offset: "},
    {"Tab1_File_Info_Size", "TForm1", "Label10", UiProperty::Caption, 0, 0, "Size :"},
    {"Tab1_File_Info_UnpSize", "TForm1", "Label11", UiProperty::Caption, 0, 0, "Unp. Size: "},
    {"Tab1_File_Info_DirIndex", "TForm1", "Label12", UiProperty::Caption, 0, 0, "Directory Index:"},
    {"Tab1_File_Info_Version", "TForm1", "Label13", UiProperty::Caption, 0, 0, "Version :"},
    {"Tab1_Overall", "TForm1", "txt_priebeh", UiProperty::Caption, 0, 0, " Overall "},
    {"Tab1_CurrentFile", "TForm1", "GroupBox3", UiProperty::Caption, 0, 0, " Current File "},
    {"Tab1_ButtonExtractSelected", "TForm1", "tl_extrahuj_vybrane", UiProperty::Caption, 0, 0, "Extract Selected"},
    {"Tab1_ButtonExtractAll", "TForm1", "tl_extrahuj_vsetko", UiProperty::Caption, 0, 0, "Extract All"},
    {"Tab1_Find", "TForm1", "Label14", UiProperty::Caption, 0, 0, "Find Text :"},
    {"Tab1_ButtonFind", "TForm1", "tl_hladat", UiProperty::Caption, 0, 0, "Find"},
    {"Tab1_ButtonFindNext", "TForm1", "tl_hladat_dalej", UiProperty::Caption, 0, 0, "Find Next"},
    {"StatusBar_Ready", "TForm1", "statistiky", UiProperty::StatusPanel, 0, 1, "Ready"},
    {"Tab2_SourceOfData", "TForm1", "sk_zdroje", UiProperty::Caption, 0, 0, " Source of data "},
    {"Tab2_SourceOfData_ChooseDir", "TForm1", "Button2", UiProperty::Caption, 0, 0, "Choose Directory"},
    {"Tab2_TypeOfOutput", "TForm1", "sk_vyber_vystupu", UiProperty::Caption, 0, 0, " Type of output "},
    {"Tab2_Target", "TForm1", "GroupBox2", UiProperty::Caption, 0, 0, " Target "},
    {"Browse", "TForm1", "Button3", UiProperty::Caption, 0, 0, "Browse"},
    {"Tab2_Directories", "TForm1", "sk_adresare", UiProperty::Caption, 0, 0, " Directories "},
    {"Tab2_Files", "TForm1", "sk_subory", UiProperty::Caption, 0, 0, " Files "},
    {"Tab2_ButtonStart", "TForm1", "Button4", UiProperty::Caption, 0, 0, "Start Compress"},
}};

// The built-in caption of `control` in `window` for the rows that set a control's caption,
// title or panel (not menus, whose rows share the control "manazer"; not the column
// headings, which share "jazyk"): "" when the table has no such row.
std::string_view builtin_caption(std::string_view window, std::string_view control);

// The built-in English text of `tag` (the first row with that tag), "" when no row has it.
std::string_view builtin_text_of_tag(std::string_view tag);

}  // namespace dravik
