// The stored language choice. One file stands in for the settings key: the key exists when
// the file exists; opening for full access succeeds only when the file opens for reading and
// writing; each value is one line "Name=Value"; deleting the key deletes the file.
#pragma once

#include <string>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace dravik {

// The value that holds the bare file name of the chosen language file.
inline constexpr std::string_view kLanguageValueName = "Jazyk";
// The language used when nothing is stored yet.
inline constexpr std::string_view kDefaultLanguageFile = "english.jazyk";

class SettingsStore {
public:
    // The store of the user: $XDG_CONFIG_HOME/Morlenta/Dravik.ini ($HOME/.config when
    // XDG_CONFIG_HOME is unset, empty or relative).
    static std::string default_path();

    // A store kept in the file `path` (tests point it into a temporary folder).
    explicit SettingsStore(std::string path = default_path());

    const std::string& path() const { return path_; }

    // True when something exists at path() (tested without opening it).
    bool key_exists() const;

    // Creates the key (missing parent folders too) when it does not exist; an existing key
    // keeps its values. Throws Error when it cannot be created.
    void create_key();

    // True when the key opens for reading and writing.
    bool can_open_full_access() const;

    // The value `name`, read through the full-access opening: "" when the key is missing,
    // the opening is refused, or the value is missing. Never throws.
    std::string read_value(std::string_view name) const;

    // Writes `name`=`value` into the existing key (its other values stay), without creating
    // the key. Throws Error when the key is missing, cannot be opened for writing or written,
    // or when `value` holds a line break.
    void write_value(std::string_view name, std::string_view value);

    // Sets each value of `changes` to its text, or removes it when the text is absent; the
    // other values stay. The key is replaced whole (a new file renamed over it), so a crash
    // leaves the old values or the new ones, never a mix. Never creates the key: throws Error
    // when the key is missing or does not open for reading and writing, when a name or text
    // holds a line break (or a name '=' or nothing), or when it cannot be written. Two writers
    // of one store must not run at once (they share the temporary beside it).
    using Changes = std::vector<std::pair<std::string, std::optional<std::string>>>;
    void write_values(const Changes& changes);

    // Deletes the key with its values. False when it could not be deleted (callers ignore it);
    // a missing key counts as deleted.
    bool delete_key();

private:
    // The key's text, opened as a writer opens it. Throws Error as write_value does.
    std::string read_for_writing() const;

    std::string path_;
};

}  // namespace dravik
