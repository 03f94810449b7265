// How the file screens order and narrow a folder's listing. With `sort`
// ("name", "modified" or "size") and `order` ("asc", the default, or
// "desc") the folder's live children come folders first, then by that key
// (names byte for byte), then by id, the key and id reversed for "desc"; the
// page token is then "{0 folder, 1 file}.{key}.{last id}", the key being the
// name in hex or the number, so that the next page starts right after the
// last item however the folder changed. Without `sort` the listing keeps id
// order. `scope` "mine" keeps the items the caller created, "shared" those
// shared with people or groups or through a public link, "all" (the
// default) everything. Other values are 400 "bad_request". The caller holds
// the state lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include "drive/core/json.h"
#include "outcome.h"
#include "state.h"

namespace drive::fake {

struct ChildOrder {
  std::string sort;
  bool descending = false;
};

// The order the request asks for; none without `sort`.
Outcome<std::optional<ChildOrder>> child_order(const httplib::Request& req);

struct OrderedPage {
  std::vector<const Node*> nodes;
  std::optional<std::string> next_token;
};

// At most `limit` children of `folder` after the request's page token.
Outcome<OrderedPage> ordered_page(const Drive& drive, const NodeId& folder, const ChildOrder& order,
                                  const httplib::Request& req, std::size_t limit);

// The request's scope, "all" when absent; 400 for any other value.
Outcome<std::string> child_scope(const httplib::Request& req);

// Keeps the listing's items of `scope`.
void scope_listing(const State& state, const Drive& drive, const AccountId& caller, const std::string& scope,
                   json::Json& items);

}  // namespace drive::fake
