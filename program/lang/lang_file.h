// Reading texts out of language files ("*.jazyk" in the folder langs/ beside the program).
//
// A language file is 8-bit text in Windows-1250, one entry per line: "Tag;Text;". Texts are
// returned as the file's bytes (std::string of Windows-1250); convert them with
// cp1250_to_utf8 (common/text_encoding.h) only when they reach a widget or a terminal.
//
// Lookup rules, shared by both lookups below:
// - A line ends at LF or CR LF; a CR that is not followed by LF is dropped from the line; a
//   0x1A byte ends the line's content (the rest of that line is skipped). The last line may
//   lack its line end. Lines of any length are read whole.
// - A line answers tag T when its content begins with exactly the bytes of T (case-sensitive
//   prefix test: a lookup of "Tab1" is answered by a line "Tab1_Source;...;" if that comes
//   first). The text is what follows the first ';' after T, up to the next ';' or the end of
//   the line; with no ';' after T the text is empty. Blanks are kept. The first answering
//   line wins, even when its text is empty.
// - Otherwise a line whose content begins with "#END" ends the scan without a text. The tag
//   test comes before this end test on every line.
// - No cache: every lookup reads the file anew, so an edit takes effect at the next lookup.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The lookup over a file's bytes. std::nullopt when no line before "#END" (or the end of
// the bytes) answers `tag`; otherwise the answering line's text, possibly empty.
std::optional<std::string> find_lang_text(std::string_view file_bytes, std::string_view tag);

// The lenient lookup, by full path. The text of `tag`, or "" when the tag is missing or its
// text is empty. Throws Error ("PATH: cannot open: REASON") when the file cannot be opened or
// is not a regular file, and Error when reading it fails part-way.
std::string ReadLangTag(const std::string& path, const std::string& tag);

// The folder GetLangText reads from, ending in '/': program_folder() + "langs/" unless a
// folder was set with set_lang_folder.
std::string lang_folder();
// Points GetLangText at another folder (tests; a folder must end in '/'). "" restores the
// default.
void set_lang_folder(const std::string& folder);

// Why the language file at `path` cannot serve as the current language, in English: "" when
// it opens and answers every tag of `needed` with a non-empty text; otherwise the system's
// text when it cannot be opened or read, or "the tag \"TAG\" is missing" for the first
// tag (in the order given) that it lacks or leaves empty. Never throws.
std::string language_file_fault(const std::string& path, const std::vector<std::string_view>& needed);

// Caption and texts of the two built-in boxes shown when a lookup of the current language
// fails (the only texts of the program that do not come from a language file).
inline constexpr std::string_view kLangFailureCaption = "Error";
inline constexpr std::string_view kLangFileMissingText =
    "Unable to load language file. Please reinstall and restart program!";
// "Unable to load String Tag \"TAG\". Please reinstall program!"
std::string lang_tag_missing_text(std::string_view tag);

// What GetLangText does when it cannot give a text: show a box, then end the process.
// The default prints "Error: TEXT" to stderr and calls std::exit. The GUI installs one that
// shows an error box with an OK button; tests install one whose terminate() throws.
class LangFailureHandler {
public:
    virtual ~LangFailureHandler() = default;
    // caption and text are ASCII, except that the tag inside a tag message is the caller's bytes.
    virtual void show_error(const std::string& caption, const std::string& text) = 0;
    // Must not return: ends the process (or, in tests, throws).
    [[noreturn]] virtual void terminate(int exit_code) = 0;
};

// The handler GetLangText uses; never null.
LangFailureHandler& lang_failure_handler();
// Installs `handler` (not owned; it must outlive its use). nullptr restores the default.
void set_lang_failure_handler(LangFailureHandler* handler);

// The strict lookup of the current language. `file_name` is a bare name inside
// lang_folder() ("english.jazyk"). Returns the tag's text, never empty. When the file cannot
// be opened, shows kLangFileMissingText; when the tag is missing or its text is empty, shows
// lang_tag_missing_text(tag); both with caption kLangFailureCaption through
// lang_failure_handler(), then calls its terminate(0). A read failure part-way through an
// opened file throws Error instead.
std::string GetLangText(const std::string& file_name, const std::string& tag);

}  // namespace dravik
