#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace rudu::host {

// Typed services between the features: a feature provides an interface of
// this folder (MusicService, VideoService, NewDocumentPages ...), another
// asks the host for it. Neither library links the other, and each runs
// alone: an interface nobody provides is a null pointer.
//
// Ask when the service is needed (in a slot, a command), not once at install:
// the provider may come later or be gone; a feature that must meet another
// one at start (to hand it something) uses whenProvided(). Not from a
// destructor either: the host may be going too.
class ServiceRegistry
{
public:
    // `provider` serves as `Service` until `owner` is destroyed or it is
    // withdrawn; a later provide of the same interface takes its place. The
    // interface is named, never deduced: host.provide<MusicService>(this, this).
    template <class Service>
    void provide(std::type_identity_t<Service>* provider, const QObject* owner)
    {
        static_assert(!std::is_const_v<Service>);
        if (!provider || !owner)
            return;
        const std::type_index key(typeid(Service));
        m_services[key] = Entry{static_cast<void*>(provider), owner};
        const auto waiting = m_waiting.find(key);
        if (waiting == m_waiting.end())
            return;
        std::erase_if(waiting->second, [](const Waiter& w) { return !w.context; });
        // A copy: a waiter may provide or wait for something itself.
        const std::vector<Waiter> waiters = waiting->second;
        for (const Waiter& w : waiters)
            if (w.context && provider == service<Service>())
                w.then(static_cast<void*>(provider));
    }

    // Calls `then` with the provider of `Service` now when there is one, and
    // with each provider that comes later, as long as `context` lives.
    template <class Service>
    void whenProvided(const QObject* context, std::function<void(Service*)> then)
    {
        if (!context || !then)
            return;
        m_waiting[std::type_index(typeid(Service))].push_back(
            Waiter{context, [then](void* provider) { then(static_cast<Service*>(provider)); }});
        if (Service* present = service<Service>())
            then(present);
    }

    // Withdraws `provider` when it is the one serving as `Service`.
    template <class Service> void withdraw(const std::type_identity_t<Service>* provider)
    {
        const auto it = m_services.find(std::type_index(typeid(Service)));
        if (it != m_services.end() && it->second.service == static_cast<const void*>(provider))
            m_services.erase(it);
    }

    // The provider of `Service`, or nullptr when there is none (any more).
    template <class Service> Service* service() const
    {
        const auto it = m_services.find(std::type_index(typeid(Service)));
        if (it == m_services.end() || !it->second.owner)
            return nullptr;
        return static_cast<Service*>(it->second.service);
    }

private:
    struct Entry
    {
        void* service = nullptr;
        QPointer<const QObject> owner;
    };
    struct Waiter
    {
        QPointer<const QObject> context;
        std::function<void(void*)> then;
    };
    std::unordered_map<std::type_index, Entry> m_services;
    std::unordered_map<std::type_index, std::vector<Waiter>> m_waiting;
};

} // namespace rudu::host
