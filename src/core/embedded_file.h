// Files compiled into the binary at build time.
#pragma once

#include <span>
#include <string_view>

namespace kel {

struct EmbeddedFile {
    std::string_view name;    // the file's stem, e.g. "KELD04"
    std::string_view content; // the file's bytes
};

// src/python/docs/*.md, sorted by file name.
std::span<const EmbeddedFile> embedded_doc_pages();
// src/python/rules/data/*.txt, sorted by file name.
std::span<const EmbeddedFile> embedded_verb_files();

} // namespace kel
