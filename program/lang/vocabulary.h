// Every tag the program looks up in a language file. A complete language file answers each
// of them with a non-empty text of its own line (see the order rule in lang_file.h: a tag
// that begins another tag must stand before it in the file).
#pragma once

#include <array>
#include <string_view>

namespace dravik {

inline constexpr std::array<std::string_view, 98> kLangVocabulary = {
    // read by the language chooser
    "LanguageName", "Author", "FlagData",
    // chooser, about box and menu
    "LangChoose", "LangLanguage", "LangAuthor", "LangApply", "LangClose",
    "About_ForGames", "About_MailMe", "About_Warring", "About_Backups",
    "Menu_File", "Menu_File_Exit", "Menu_Tools", "Menu_Tools_Associate", "Menu_Tools_Language",
    "Menu_Tools_MoreLanguages", "Menu_Help", "Menu_Help_Manual", "Menu_Help_About",
    // the two tab pages of the main window
    "Tab1", "Tab2", "Tab1_Source", "Tab1_Source_Path", "Browse",
    "Tab1_FileInfor", "Tab1_FileInfor_TypeFS", "Tab1_FileInfor_Size", "Tab1_FileInfor_NumDirs",
    "Tab1_FileInfor_NumFiles", "Tab1_FileInfor_NeededDS",
    "Tab1_Output", "Tab1_Output_Path",
    "Tab1_FileList", "Tab1_Find", "Tab1_ButtonFind", "Tab1_ButtonFindNext",
    "Tab1_File_Info", "Tab1_File_Info_Filename", "Tab1_File_Info_Offset", "Tab1_File_Info_Size",
    "Tab1_File_Info_UnpSize", "Tab1_File_Info_DirIndex", "Tab1_File_Info_Version",
    "Tab1_Overall", "Tab1_CurrentFile", "Tab1_ButtonExtractSelected", "Tab1_ButtonExtractAll",
    "Tab2_SourceOfData", "Tab2_SourceOfData_ChooseDir", "Tab2_TypeOfOutput", "Tab2_Target",
    "Tab2_Directories", "Tab2_Files", "Tab2_ButtonStart",
    // status bar (texts followed directly by a name, a count or a percentage)
    "StatusBar_Ready", "StatusBar_File", "StatusBar_BitesWritten", "StatusBar_AddingFile",
    "StatusBar_DoneAt",
    // window titles
    "Caption_Dravik", "Caption_ReadingInfo", "Caption_ReadingDirStruct", "Caption_ReadingFiles",
    "Caption_ReadingList", "Caption_CalculatingDS", "Caption_MakingDirStruct",
    "Caption_ExtractingFiles", "Caption_ReadingDirs", "Caption_ReadingDir",
    "Caption_PreparingRecords", "Caption_MakingHeader", "Caption_AddFilesRecord", "Caption_AddFile",
    "Caption_Finding", "Caption_FindingNext",
    // archive types
    "Text_ChaserFile", "Text_BattleIsleFile", "Text_UnknownType",
    // message boxes and folder pickers
    "Dialog_Error", "Dialog_UnknownTypeOfFile", "Dialog_UnknownTypeWithCalc1",
    "Dialog_UnknownTypeWithCalc2", "Dialog_UnknownTypeOfFile2", "Dialog_PathToUnpack",
    "Dialog_DirectoryNotFound", "Dialog_NotEnoughDS", "Dialog_ChooseDirectory", "Dialog_ContinueQ",
    "Dialog_QuestionLongTime", "Dialog_AtLeastDirectory", "Dialog_Find", "Dialog_NotFound",
    "Dialog_CantOpenFile", "Dialog_Associate", "Dialog_AssociateQ", "Dialog_AllDone",
};

}  // namespace dravik
