// Terminal colours for the human-readable formats: each piece wrapped in
// its escape sequence when colour is on, left as it is when off.
#pragma once

#include <string>
#include <string_view>

namespace kel::output {

class Style {
public:
    explicit Style(bool enabled) : enabled_(enabled) {}

    bool enabled() const { return enabled_; }
    std::string bold(std::string_view text) const { return wrap("\x1b[1m", text); }
    // A rule code.
    std::string code(std::string_view text) const { return wrap("\x1b[1;31m", text); }
    // A hint of what to do.
    std::string hint(std::string_view text) const { return wrap("\x1b[36m", text); }
    // The marker under a finding's column.
    std::string caret(std::string_view text) const { return wrap("\x1b[1;33m", text); }

private:
    std::string wrap(std::string_view start, std::string_view text) const {
        if (!enabled_) return std::string(text);
        std::string out;
        out.reserve(start.size() + text.size() + 4);
        out += start;
        out += text;
        out += "\x1b[0m";
        return out;
    }
    bool enabled_;
};

} // namespace kel::output
