#pragma once
// How much of the current thread's stack is left, so that deep nesting in a
// script or its text ends with an error instead of overflowing the stack.

#include <pthread.h>

#include <cstddef>

namespace orv::script {

// The lowest usable address of this thread's stack, or nullptr when unknown
// (found once per thread: reading it can mean reading the process's memory map).
inline const char* stackLow() {
    thread_local const char* const low = []() -> const char* {
        pthread_attr_t attr;
        if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
        void* base = nullptr;
        std::size_t size = 0;
        const int rc = pthread_attr_getstack(&attr, &base, &size);
        pthread_attr_destroy(&attr);
        return rc == 0 ? static_cast<const char*>(base) : nullptr;
    }();
    return low;
}

}  // namespace orv::script
