#include "core/glob.h"

#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "core/text.h"

namespace kel {

struct PathPattern::Impl {
    Impl(std::string glob_text, const std::string& name_regex, const std::string& full_regex,
         const RE2::Options& options)
        : glob(std::move(glob_text)), name(name_regex, options), full(full_regex, options) {}

    std::string glob;
    RE2 name;
    RE2 full;
    // For a glob that ends in "/**": the full-path glob without that end,
    // matching the directory below which it matches every path.
    std::unique_ptr<RE2> tree;
    // Written with a trailing "/": it matches directories only.
    bool directory_only = false;
};

namespace {

constexpr std::size_t kMaxGlobBytes = 65536;

// "-" is left out because it is special only inside a class, where append_class_char escapes it.
bool is_regex_meta(char ch) {
    switch (ch) {
        case '\\': case '.': case '+': case '*': case '?': case '(': case ')': case '|':
        case '[': case ']': case '{': case '}': case '^': case '$':
            return true;
        default:
            return false;
    }
}

void append_literal(std::string& regex, char ch) {
    if (is_regex_meta(ch)) regex += '\\';
    regex += ch;
}

// Appends one character (a whole UTF-8 sequence) for use inside an RE2
// character class.
void append_class_char(std::string& regex, std::string_view ch) {
    // A bare "]" would end the class and a leading "^" would negate it. Multi-byte characters have
    // no special meaning, so only single bytes are tested.
    if (ch.size() == 1 && (ch[0] == '\\' || ch[0] == ']' || ch[0] == '[' || ch[0] == '^' || ch[0] == '-')) {
        regex += '\\';
    }
    regex += ch;
}

// The UTF-8 sequence starting at `pos` (the input is valid UTF-8).
std::string_view char_at(std::string_view text, std::size_t pos) {
    std::size_t length = 0;
    decode_utf8(text, pos, length);
    return text.substr(pos, length);
}

// Holds only a view of the glob, so the text must outlive the translator.
class GlobTranslator {
public:
    explicit GlobTranslator(std::string_view glob) : glob_(glob) {}

    Expected<std::string> translate() {
        // The flag is part of the regex text, so "." matches a newline too, whatever options the
        // regex is compiled with.
        std::string regex = "(?s)";
        regex.reserve(glob_.size() * 2 + 8);
        // Depth of open `{` groups; each `,` at depth > 0 is an alternative.
        std::size_t depth = 0;
        std::size_t pos = 0;
        while (pos < glob_.size()) {
            const char ch = glob_[pos];
            switch (ch) {
                case '*': {
                    pos = translate_stars(regex, pos, depth > 0);
                    continue;
                }
                case '?':
                    // With UTF-8 encoding "." takes one whole character, not one byte.
                    regex += '.';
                    ++pos;
                    continue;
                case '[': {
                    auto end = translate_class(regex, pos);
                    if (!end) return std::move(end).error();
                    pos = *end;
                    continue;
                }
                case '{':
                    regex += "(?:";
                    ++depth;
                    ++pos;
                    continue;
                case '}':
                    if (depth == 0) return Error("unopened alternate group; missing '{'");
                    regex += ')';
                    --depth;
                    ++pos;
                    continue;
                case ',':
                    regex += depth > 0 ? "|" : ",";
                    ++pos;
                    continue;
                case '\\': {
                    if (pos + 1 >= glob_.size()) return Error("dangling '\\'");
                    // The escaped character may be several bytes long, so its full length is
                    // needed to step past it.
                    const std::string_view escaped = char_at(glob_, pos + 1);
                    if (escaped.size() == 1) {
                        append_literal(regex, escaped[0]);
                    } else {
                        regex += escaped;
                    }
                    pos += 1 + escaped.size();
                    continue;
                }
                default: {
                    const std::string_view literal = char_at(glob_, pos);
                    if (literal.size() == 1) {
                        append_literal(regex, literal[0]);
                    } else {
                        regex += literal;
                    }
                    pos += literal.size();
                    continue;
                }
            }
        }
        if (depth != 0) return Error("unclosed alternate group; missing '}'");
        return regex;
    }

private:
    // A run of stars starting at `pos`. "**" that makes up a whole path
    // component crosses directories, matching zero or more components;
    // anywhere else stars match any run of characters. Inside `{...}` an
    // alternative begins and ends a component as the glob itself does.
    std::size_t translate_stars(std::string& regex, std::size_t pos, bool in_alternative) {
        std::size_t end = pos;
        while (end < glob_.size() && glob_[end] == '*') ++end;
        // Only a run of exactly two can cross components as a unit; "***" falls through to a plain
        // ".*".
        const bool double_star = end - pos == 2;
        // The test for position 0 comes first so that the byte before `pos` is read only when
        // there is one; `at_start` below relies on the same order.
        const bool first =
            pos == 0 || (in_alternative && (glob_[pos - 1] == '{' || glob_[pos - 1] == ','));
        const bool last =
            end == glob_.size() || (in_alternative && (glob_[end] == ',' || glob_[end] == '}'));
        const bool at_start = first || glob_[pos - 1] == '/';
        const bool at_end = last || glob_[end] == '/';
        if (!double_star || !at_start || !at_end) {
            // One ".*" stands for the whole run, so "src**" becomes "src.*".
            regex += ".*";
            return end;
        }
        if (first && last) {
            regex += ".*";
            return end;
        }
        if (first) {
            // "**/rest": any leading directories, or none.
            regex += "(?:.*/)?";
            return end + 1;
        }
        if (last) {
            // "dir/**": everything below dir/; the "/" is already emitted.
            regex += ".*";
            return end;
        }
        // "a/**/b": the "/" before is emitted; match "" or "x/.../".
        regex += "(?:.*/)?";
        return end + 1;
    }

    // A character class starting at the "[" at `pos`; returns the index
    // after its "]".
    Expected<std::size_t> translate_class(std::string& regex, std::size_t pos) {
        std::size_t i = pos + 1;
        bool negated = false;
        // Both "!" and "^" negate here, while RE2 knows only "^", which is what gets written at
        // the end.
        if (i < glob_.size() && (glob_[i] == '!' || glob_[i] == '^')) {
            negated = true;
            ++i;
        }
        std::string body;
        // A "]" in first place, also after the negation mark, is a member and not the end: "[]a]"
        // becomes "[\]a]".
        bool first = true;
        while (true) {
            if (i >= glob_.size()) return Error("unclosed character class; missing ']'");
            if (glob_[i] == ']' && !first) break;
            first = false;
            std::string_view low = next_class_char(i);
            if (low.empty()) return Error("unclosed character class; missing ']'");
            // A "-" between two characters makes a range; first or last it is literal.
            if (i + 1 < glob_.size() && glob_[i] == '-' && glob_[i + 1] != ']') {
                // `i` is on the "-", so this moves it to the upper end. In "[a-]" the "-" is
                // followed by "]", so it is left for the next round as a literal member.
                ++i;
                const std::string_view high = next_class_char(i);
                if (high.empty()) return Error("unclosed character class; missing ']'");
                std::size_t low_length = 0;
                std::size_t high_length = 0;
                const char32_t low_value = decode_utf8(low, 0, low_length);
                const char32_t high_value = decode_utf8(high, 0, high_length);
                // Checked here so that the message names both ends: "[z-a]" gives "invalid range;
                // 'z' > 'a'". Equal ends are accepted.
                if (low_value > high_value) {
                    return Error(fmt::format("invalid range; '{}' > '{}'", low, high));
                }
                append_class_char(body, low);
                // Left unescaped because it is the range operator; the two ends are escaped
                // separately.
                body += '-';
                append_class_char(body, high);
            } else {
                append_class_char(body, low);
            }
        }
        regex += negated ? "[^" : "[";
        regex += body;
        regex += ']';
        return i + 1;
    }

    // The class member at `i` (a backslash escapes the next character);
    // advances `i` past it. Empty when the glob ends first.
    std::string_view next_class_char(std::size_t& i) {
        // The caller guarantees that `i` is inside the glob, so only the character after a
        // backslash needs a bounds check. An escaped "]" comes back as a member and does not close
        // the class.
        if (glob_[i] == '\\') {
            if (i + 1 >= glob_.size()) return {};
            ++i;
        }
        const std::string_view ch = char_at(glob_, i);
        i += ch.size();
        return ch;
    }

    std::string_view glob_;
};

RE2::Options regex_options() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingUTF8);
    options.set_case_sensitive(true);
    options.set_dot_nl(true);
    // RE2 would otherwise log a bad pattern itself; compile() passes the error to its caller
    // instead.
    options.set_log_errors(false);
    return options;
}

// The last component of an absolute path, or empty when it has none (the
// root, or a path ending in "..").
std::string_view file_name_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // The root keeps its only "/", so its name comes out empty, while "/a/b/" has been cut to
    // "/a/b" and gives "b".
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "..") return {};
    return name;
}

} // namespace

Expected<std::string> glob_to_regex(std::string_view glob) {
    if (!is_valid_utf8(glob)) {
        // The repaired copy must be a named local, since the translator reads from it until
        // translate() returns.
        const std::string valid = lossy_utf8(glob);
        return GlobTranslator(valid).translate();
    }
    return GlobTranslator(glob).translate();
}

// Works byte by byte, since the escaped characters are ASCII and never occur inside a multi-byte
// UTF-8 sequence. "a[1]" becomes "a\[1\]".
std::string escape_glob(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
            case '*': case '?': case '[': case ']': case '{': case '}': case '\\': case ',': case '!':
                out += '\\';
                break;
            default:
                break;
        }
        out += ch;
    }
    return out;
}

Expected<PathPattern> PathPattern::compile(std::string_view glob, std::string_view base_directory) {
    const auto fail = [&](std::string cause) {
        return Error(std::move(cause)).context(fmt::format("invalid glob pattern {}", quote_for_message(glob)));
    };
    // The regular-expression library prints lines of its own on standard
    // error, and there is no switch to stop it, when an expression has more
    // than about a million parts; a glob of this length makes at most about
    // two parts a byte, base directory included.
    if (glob.size() > kMaxGlobBytes) return fail(fmt::format("longer than {} bytes", kMaxGlobBytes));
    if (base_directory.size() > kMaxGlobBytes) return fail("its base directory is too long");
    const std::string written = lossy_utf8(glob);
    // "./tests" means "tests", and "tests/" the directory "tests".
    std::string_view normal = written;
    while (normal.starts_with("./")) {
        normal.remove_prefix(2);
        while (normal.starts_with('/')) normal.remove_prefix(1);
    }
    bool directory_only = false;
    while (normal.size() > 1 && normal.ends_with('/') && !normal.ends_with("\\/")) {
        normal.remove_suffix(1);
        directory_only = true;
    }
    const std::string glob_text(normal);
    std::string full_glob;
    if (!glob_text.empty() && glob_text.front() == '/') {
        full_glob = glob_text;
    } else {
        full_glob = escape_glob(lossy_utf8(base_directory));
        if (full_glob.empty() || full_glob.back() != '/') full_glob += '/';
        full_glob += glob_text;
    }
    auto name_regex = glob_to_regex(glob_text);
    if (!name_regex) return fail(name_regex.error().message());
    auto full_regex = glob_to_regex(full_glob);
    if (!full_regex) return fail(full_regex.error().message());

    auto impl = std::make_shared<Impl>(written, *name_regex, *full_regex, regex_options());
    if (!impl->name.ok()) return fail(impl->name.error());
    if (!impl->full.ok()) return fail(impl->full.error());
    impl->directory_only = directory_only;
    if (full_glob.size() > 3 && full_glob.ends_with("/**") && !full_glob.ends_with("\\/**")) {
        auto tree_regex = glob_to_regex(std::string_view(full_glob).substr(0, full_glob.size() - 3));
        if (!tree_regex) return fail(tree_regex.error().message());
        impl->tree = std::make_unique<RE2>(*tree_regex, regex_options());
        if (!impl->tree->ok()) return fail(impl->tree->error());
    }
    PathPattern pattern;
    pattern.impl = std::move(impl);
    return pattern;
}

bool PathPattern::matches(std::string_view absolute_path) const {
    if (!impl || impl->directory_only) return false;
    std::string repaired;
    if (!is_valid_utf8(absolute_path)) {
        repaired = lossy_utf8(absolute_path);
        absolute_path = repaired;
    }
    const std::string_view name = file_name_of(absolute_path);
    if (!name.empty() && RE2::FullMatch(name, impl->name)) return true;
    return RE2::FullMatch(absolute_path, impl->full);
}

bool PathPattern::covers_directory(std::string_view absolute_path, std::string_view name) const {
    if (!impl) return false;
    std::string repaired_path;
    if (!is_valid_utf8(absolute_path)) {
        repaired_path = lossy_utf8(absolute_path);
        absolute_path = repaired_path;
    }
    std::string repaired_name;
    if (!is_valid_utf8(name)) {
        repaired_name = lossy_utf8(name);
        name = repaired_name;
    }
    if (!name.empty() && name != "." && name != ".." && RE2::FullMatch(name, impl->name)) return true;
    if (RE2::FullMatch(absolute_path, impl->full)) return true;
    return impl->tree && RE2::FullMatch(absolute_path, *impl->tree);
}

const std::string& PathPattern::glob() const {
    // Static, so that the returned reference stays valid when there is no compiled glob to refer
    // to.
    static const std::string empty;
    return impl ? impl->glob : empty;
}

// Rebuilds the path from its components, each written with a "/" before it. "./a//b/../c" under
// "/w" becomes "/w/a/b/../c".
std::string absolute_path_of(std::string_view path, std::string_view cwd) {
    if (path.empty()) return std::string(path);
    const bool absolute = path.front() == '/';
    if (!absolute && (cwd.empty() || cwd.front() != '/')) return std::string(path);
    std::string out;
    out.reserve((absolute ? 0 : cwd.size() + 1) + path.size());
    const auto append_components = [&](std::string_view text) {
        std::size_t pos = 0;
        // After the last component `pos` is one past the size, which ends the loop; a trailing "/"
        // only yields an empty part, which is dropped.
        while (pos <= text.size()) {
            std::size_t slash = text.find('/', pos);
            if (slash == std::string_view::npos) slash = text.size();
            const std::string_view part = text.substr(pos, slash - pos);
            if (!part.empty() && part != ".") {
                out += '/';
                out += part;
            }
            pos = slash + 1;
        }
    };
    if (!absolute) append_components(cwd);
    append_components(path);
    // Paths such as "/" or "/." leave no components, and the result must still be the root.
    if (out.empty()) out.push_back('/');
    return out;
}

} // namespace kel
