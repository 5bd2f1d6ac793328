// The open documents waiting for new diagnostics: each at most once, in
// the order they were first queued, with a constant-time test, removal
// and append whatever the number of documents.
#pragma once

#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kel::lsp {

class UriQueue {
public:
    // Appends `uri` unless it waits already; true when it was appended.
    bool push(const std::string& uri) {
        if (where_.contains(uri)) return false;
        order_.push_back(uri);
        where_.emplace(order_.back(), std::prev(order_.end()));
        return true;
    }
    void erase(std::string_view uri) {
        const auto found = where_.find(uri);
        if (found == where_.end()) return;
        const auto node = found->second;
        where_.erase(found);
        order_.erase(node);
    }
    bool empty() const { return order_.empty(); }
    std::size_t size() const { return order_.size(); }
    const std::string& front() const { return order_.front(); }
    void pop() { erase(std::string_view(order_.front())); }
    void clear() {
        where_.clear();
        order_.clear();
    }

private:
    std::list<std::string> order_;
    // Keys view the strings of `order_`, whose nodes never move.
    std::unordered_map<std::string_view, std::list<std::string>::iterator> where_;
};

} // namespace kel::lsp
