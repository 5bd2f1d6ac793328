#include "python/syntax/tokenizer.h"

namespace kel::py {

// Not yet implemented.
TokenizeResult tokenize(std::string_view) { return {}; }

} // namespace kel::py
