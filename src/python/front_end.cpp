/*
 * Binds the Python catalogue, checker and fixer into one shared Language record and runs the core
 * with it.
 */
#include "python/front_end.h"

#include "core/run.h"
#include "python/catalogue.h"
#include "python/linter.h"

namespace kel::py {

const Language& python_language() {
    // The first call also builds the catalogue, if nothing has yet.
    static const Language language{
        .extensions = source_extensions(),
        .rules = rule_catalogue(),
        .default_codes = default_codes(),
        .check = &check_file,
        .fix = &fix_file,
        .make_state = &make_check_state,
    };
    return language;
}

int run(const Cli& cli) { return kel::run(cli, python_language()); }

} // namespace kel::py
