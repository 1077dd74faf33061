#pragma once

#include <QString>

namespace rudu::platform {

// A system-wide named lock that lives as long as the process holding it.
// Creating it tells whether another process already held one of that name,
// as a named mutex does.
class NamedLock
{
public:
    explicit NamedLock(const QString& name);
    ~NamedLock();
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

    // True when another process held the lock when this one was created.
    bool alreadyExisted() const { return m_alreadyExisted; }

private:
    int m_fd = -1;
    bool m_alreadyExisted = false;
};

} // namespace rudu::platform
