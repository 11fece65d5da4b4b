/*
 * Passes messages, tokens and links from whoever sends them to the subscribed handlers. A sender
 * copies the subscriber ids under the lock and queues one delivery for each; the delivery looks
 * its id up again and calls the handler with the lock released. Handlers may therefore subscribe
 * or unsubscribe from inside a call, and a subscription that ended before its delivery ran gets
 * nothing. Links with no subscriber are held for the next one.
 */
#include "platform/clients/local_push.h"

#include <utility>
#include <vector>

namespace mir {

PushClient::~PushClient() = default;
DeepLinkClient::~DeepLinkClient() = default;

LocalPush::LocalPush(Delivery delivery) : deliverer_(delivery) {}
LocalPush::~LocalPush() = default;

void LocalPush::send(const PushMessage& message) {
  std::vector<Subscription> targets;
  {
    std::lock_guard lock(mutex_);
    // Ids are collected, not handlers, so that the later lookup can notice an ended subscription.
    // Someone who subscribes after this point does not get this message.
    for (const auto& [id, handler] : messageHandlers_) targets.push_back(id);
  }
  for (Subscription id : targets) {
    deliverer_.deliver([this, id, message] {
      MessageHandler handler;
      {
        std::lock_guard lock(mutex_);
        const auto it = messageHandlers_.find(id);
        if (it == messageHandlers_.end()) return;  // unsubscribed meanwhile
        // The copy keeps the function alive if its subscription is erased while it runs.
        handler = it->second;
      }
      handler(message);
    });
  }
}

void LocalPush::issueToken(const std::string& token) {
  std::vector<Subscription> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [id, handler] : tokenHandlers_) targets.push_back(id);
  }
  for (Subscription id : targets) {
    deliverer_.deliver([this, id, token] {
      TokenHandler handler;
      {
        std::lock_guard lock(mutex_);
        const auto it = tokenHandlers_.find(id);
        if (it == tokenHandlers_.end()) return;
        handler = it->second;
      }
      handler(token);
    });
  }
}

void LocalPush::setPermissionAnswer(Answer answer) {
  std::lock_guard lock(mutex_);
  permissionAnswer_ = answer;
}

std::size_t LocalPush::messageSubscribers() const {
  std::lock_guard lock(mutex_);
  return messageHandlers_.size();
}

std::size_t LocalPush::tokenSubscribers() const {
  std::lock_guard lock(mutex_);
  return tokenHandlers_.size();
}

Subscription LocalPush::subscribeMessages(MessageHandler handler) {
  // An empty `std::function` throws when called, so it is refused with 0, an id never handed out
  // because `next_` starts at 1.
  if (!handler) return 0;
  std::lock_guard lock(mutex_);
  messageHandlers_.emplace(next_, std::move(handler));
  return next_++;
}

Subscription LocalPush::subscribeTokens(TokenHandler handler) {
  if (!handler) return 0;
  std::lock_guard lock(mutex_);
  // Both kinds draw from the same counter: a message subscription may get 1 and the next token
  // subscription 2. `unsubscribe` relies on this when it erases one id from both maps.
  tokenHandlers_.emplace(next_, std::move(handler));
  return next_++;
}

void LocalPush::unsubscribe(Subscription subscription) {
  std::lock_guard lock(mutex_);
  messageHandlers_.erase(subscription);
  tokenHandlers_.erase(subscription);
}

Task<void> LocalPush::requestPermission() {
  ++permissionRequests_;
  Answer answer;
  {
    std::lock_guard lock(mutex_);
    answer = permissionAnswer_;
  }
  Promise<void> promise;
  deliverAnswer(deliverer_, answer, std::chrono::milliseconds(20), [promise, answer]() mutable {
    // Cancellation must be tested first, since it also counts as not succeeding and would
    // otherwise end as a fault.
    if (answer == Answer::Cancellation) {
      promise.cancel();
    } else if (!succeeds(answer)) {
      promise.fault("notification permission refused");
    } else {
      promise.complete();
    }
  });
  return promise.task();
}

bool LocalPush::tokenRegistrationOnInitEnabled() const {
  std::lock_guard lock(mutex_);
  return tokenOnInit_;
}

void LocalPush::setTokenRegistrationOnInitEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  tokenOnInit_ = enabled;
}

LocalDeepLinks::LocalDeepLinks(Delivery delivery) : deliverer_(delivery) {}
LocalDeepLinks::~LocalDeepLinks() = default;

void LocalDeepLinks::receive(const std::string& url) {
  std::vector<Subscription> targets;
  {
    std::lock_guard lock(mutex_);
    if (handlers_.empty()) {
      // With eight links already held, a ninth pushes out the first, leaving the second to the
      // ninth.
      held_.push_back(url);
      while (held_.size() > kHeldLinks) held_.pop_front();
      return;
    }
    for (const auto& [id, handler] : handlers_) targets.push_back(id);
  }
  for (Subscription id : targets) deliverTo(id, url);
}

// Call without holding `mutex_`, which the delivery locks itself. The link is captured by value
// because the delivery may outlive the caller's string.
void LocalDeepLinks::deliverTo(Subscription subscription, const std::string& url) {
  deliverer_.deliver([this, subscription, url] {
    LinkHandler handler;
    {
      std::lock_guard lock(mutex_);
      const auto it = handlers_.find(subscription);
      if (it == handlers_.end()) return;
      handler = it->second;
    }
    handler(DeepLink{url});
  });
}

std::size_t LocalDeepLinks::subscribers() const {
  std::lock_guard lock(mutex_);
  return handlers_.size();
}

Subscription LocalDeepLinks::subscribeLinks(LinkHandler handler) {
  if (!handler) return 0;
  Subscription id = 0;
  std::deque<std::string> held;
  {
    std::lock_guard lock(mutex_);
    id = next_++;
    handlers_.emplace(id, std::move(handler));
    // Adding the handler and taking the held links under one lock means a link arriving at the
    // same time is either held and taken here or sent to the new handler, never lost between the
    // two.
    held.swap(held_);
  }
  // If deliveries run at once, the handler sees these links, oldest first, before the caller has
  // received the id.
  for (const std::string& url : held) deliverTo(id, url);
  return id;
}

void LocalDeepLinks::unsubscribe(Subscription subscription) {
  std::lock_guard lock(mutex_);
  // Once the last handler is gone, `receive` goes back to holding links.
  handlers_.erase(subscription);
}

}  // namespace mir
