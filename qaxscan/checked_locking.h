// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <mutex>

// Locking that Clang's thread-safety analysis (-Wthread-safety, the thread-safety
// preset) checks: each member says which mutex guards it and each function which
// mutexes it needs held or takes itself. For other compilers the annotations are
// nothing and the mutex is a plain std::mutex.

#if defined(__clang__)
#define QAX_THREAD_ATTRIBUTE(attribute) __attribute__((attribute))
#else
#define QAX_THREAD_ATTRIBUTE(attribute)
#endif

// A member only read or written with `mutex` held.
#define QAX_GUARDED_BY(mutex) QAX_THREAD_ATTRIBUTE(guarded_by(mutex))
// A function called with these mutexes held, which it leaves held.
#define QAX_REQUIRES(...) QAX_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
// A function called without these mutexes held: it takes them itself.
#define QAX_EXCLUDES(...) QAX_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
// A type the analysis knows as a lock, and one that holds a lock while it lives.
#define QAX_CAPABILITY(name) QAX_THREAD_ATTRIBUTE(capability(name))
#define QAX_SCOPED_CAPABILITY QAX_THREAD_ATTRIBUTE(scoped_lockable)
// A function that takes, or gives back, the mutexes named (its object's, for a Lock).
#define QAX_ACQUIRE(...) QAX_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define QAX_RELEASE(...) QAX_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

// A std::mutex that the analysis knows; only a Lock takes it.
class QAX_CAPABILITY("mutex") Mutex {
    friend class Lock;
    std::mutex mutex_;
};

// Holds `mutex` from its making to its end, but between unlock() and lock() and
// while it waits.
class QAX_SCOPED_CAPABILITY Lock {
public:
    explicit Lock(Mutex& mutex) QAX_ACQUIRE(mutex) : held_(mutex.mutex_) {}
    ~Lock() QAX_RELEASE() {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    // Gives the mutex back until lock().
    void unlock() QAX_RELEASE() { held_.unlock(); }
    // Takes the mutex again after unlock().
    void lock() QAX_ACQUIRE() { held_.lock(); }
    // Gives the mutex back until `changed` is notified (or wakes without cause), and
    // takes it again before it returns: the caller checks again what it waits for.
    void wait(std::condition_variable& changed) { changed.wait(held_); }

private:
    std::unique_lock<std::mutex> held_;
};
