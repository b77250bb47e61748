#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zentu {

// HTTP GETs with default settings, made on the loader's own thread (one
// thread with its own main context and one session). Each answer runs on
// that thread.
class UrlLoader {
public:
    using Answer = std::function<void(std::optional<std::string> body)>;

    UrlLoader();
    ~UrlLoader();  // cancels what is still in flight; those answers get nothing
    UrlLoader(UrlLoader const&) = delete;
    UrlLoader& operator=(UrlLoader const&) = delete;

    // `answer` is called exactly once: with the body whatever the status,
    // or with nothing when the URL is not valid or the fetch failed.
    void fetch(std::string url, Answer answer);

private:
    struct Thread;
    std::unique_ptr<Thread> m_thread;
};

}
