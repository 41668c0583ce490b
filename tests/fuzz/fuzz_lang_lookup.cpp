// Any bytes as a language file and any tag: the lookup over bytes must stay inside them, and
// the lookup by path must give the same text (or "" where the other finds none).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_scratch.h"
#include "lang/lang_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const dravik::fuzz::Scratch scratch("lang");
    if (size == 0) return 0;
    // First byte: the tag's length; the tag, then the file.
    std::size_t tag_len = data[0] % 32;
    if (tag_len > size - 1) tag_len = size - 1;
    const std::string tag(reinterpret_cast<const char*>(data + 1), tag_len);
    const std::string file(reinterpret_cast<const char*>(data + 1 + tag_len), size - 1 - tag_len);

    std::optional<std::string> found = dravik::find_lang_text(file, tag);
    if (found && found->find(';') != std::string::npos) std::abort();
    if (found && found->find('\n') != std::string::npos) std::abort();

    const std::string path = scratch.file("test.jazyk");
    scratch.write(path, file.data(), file.size());
    if (dravik::ReadLangTag(path, tag) != found.value_or("")) std::abort();
    return 0;
}
