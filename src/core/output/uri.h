// File paths as URI references, for formats that name files by URI.
#pragma once

#include <string>
#include <string_view>

namespace kel::output {

// `path` (bytes that are not UTF-8 repaired first) with every byte outside
// the URI's unreserved characters and "/" percent-encoded; a leading "./"
// is dropped. Relative stays relative.
std::string path_uri_reference(std::string_view path);

// The `file:` URI of an absolute directory, ending with "/".
std::string directory_file_uri(std::string_view directory);

// The `file:` URI of an absolute file path.
std::string file_uri(std::string_view path);

} // namespace kel::output
