#pragma once

#include "objects/Value.h"

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace zentu {

// Where a value goes: a callable that takes the value. The walk makes one
// for nearly every step, so a small callable (a continuation that captures
// an evaluation and a pointer or two) is kept inside the completion itself
// instead of on the heap. A completion can be moved but not copied: a value
// is handed on exactly once.
class Completion {
public:
    Completion() = default;
    Completion(std::nullptr_t) { }

    template<typename F,
        typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Completion> && std::is_invocable_v<std::decay_t<F>&, Value>>>
    Completion(F&& callable)
    {
        using Callable = std::decay_t<F>;
        if constexpr (std::is_constructible_v<bool, Callable const&>) {
            // An empty std::function (or null function pointer) makes an
            // empty completion, as it would have been one.
            if (!static_cast<bool>(callable))
                return;
        }
        if constexpr (fits_inline<Callable>()) {
            ::new (static_cast<void*>(m_storage)) Callable(std::forward<F>(callable));
            m_operations = &Inline<Callable>::operations;
        } else {
            *reinterpret_cast<Callable**>(m_storage) = new Callable(std::forward<F>(callable));
            m_operations = &Boxed<Callable>::operations;
        }
    }

    Completion(Completion&& other) noexcept { take(other); }
    Completion& operator=(Completion&& other) noexcept
    {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    Completion& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }
    Completion(Completion const&) = delete;
    Completion& operator=(Completion const&) = delete;
    ~Completion() { reset(); }

    explicit operator bool() const { return m_operations != nullptr; }

    void operator()(Value value) const { m_operations->invoke(const_cast<unsigned char*>(m_storage), std::move(value)); }

private:
    static constexpr size_t k_inline_size = 48;

    struct Operations {
        void (*invoke)(void* storage, Value&& value);
        // Moves the callable from one storage to another, leaving the first
        // one empty.
        void (*relocate)(void* from, void* to);
        void (*destroy)(void* storage);
    };

    template<typename Callable>
    static constexpr bool fits_inline()
    {
        return sizeof(Callable) <= k_inline_size && alignof(Callable) <= alignof(void*)
            && std::is_nothrow_move_constructible_v<Callable>;
    }

    template<typename Callable>
    struct Inline {
        static void invoke(void* storage, Value&& value) { (*static_cast<Callable*>(storage))(std::move(value)); }
        static void relocate(void* from, void* to)
        {
            auto* source = static_cast<Callable*>(from);
            ::new (to) Callable(std::move(*source));
            source->~Callable();
        }
        static void destroy(void* storage) { static_cast<Callable*>(storage)->~Callable(); }
        static constexpr Operations operations { &invoke, &relocate, &destroy };
    };

    template<typename Callable>
    struct Boxed {
        static Callable*& pointer(void* storage) { return *static_cast<Callable**>(storage); }
        static void invoke(void* storage, Value&& value) { (*pointer(storage))(std::move(value)); }
        static void relocate(void* from, void* to) { *static_cast<Callable**>(to) = pointer(from); }
        static void destroy(void* storage) { delete pointer(storage); }
        static constexpr Operations operations { &invoke, &relocate, &destroy };
    };

    void take(Completion& other) noexcept
    {
        if (!other.m_operations)
            return;
        other.m_operations->relocate(other.m_storage, m_storage);
        m_operations = std::exchange(other.m_operations, nullptr);
    }
    void reset() noexcept
    {
        // Cleared first: destroying the callable may end whatever holds
        // this completion.
        if (Operations const* operations = std::exchange(m_operations, nullptr))
            destroy(operations, m_storage);
    }
    // Destroying a continuation can end the evaluation that held the next
    // one, whose continuation then goes too, and so on down a whole chain
    // that will never deliver (stopped, or waiting on a call that cannot
    // answer). Done recursively, a deep chain would exhaust the stack; so
    // the completions met while one is being destroyed are set aside and
    // destroyed one after another.
    static void destroy(Operations const* operations, void* storage) noexcept;

    alignas(void*) unsigned char m_storage[k_inline_size];
    Operations const* m_operations { nullptr };
};

}
