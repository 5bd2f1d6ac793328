#include "python/rules/context.h"

#include "python/rules/util/ordering.h"

namespace kel::rules {

const FileSettings RuleContext::kDefaultSettings{};

RuleContext::RuleContext(std::string_view path, std::string_view source, const py::ParseResult& parse,
                         const FileSettings& settings, RuleBuffers* buffers)
    : path_(path), source_(source), module_(parse.module), parse_(&parse), tokens_(&parse.tokens), settings_(settings),
      buffers_(buffers) {}

RuleContext::RuleContext(std::string_view path, std::string_view source, const py::ParseResult& parse)
    : RuleContext(path, source, parse, kDefaultSettings) {}

RuleContext::RuleContext(std::string_view path, std::string_view source, const py::Module& module)
    : path_(path), source_(source), module_(module), parse_(nullptr), tokens_(nullptr), settings_(kDefaultSettings),
      buffers_(nullptr) {}

RuleContext::~RuleContext() = default;

RuleBuffers& RuleContext::own_buffers() {
    if (!own_buffers_) own_buffers_ = std::make_unique<RuleBuffers>();
    return *own_buffers_;
}

const OrderedScopes& RuleContext::ordered_scopes() {
    if (!ordered_scopes_) ordered_scopes_ = std::make_unique<OrderedScopes>(walk());
    return *ordered_scopes_;
}

} // namespace kel::rules
