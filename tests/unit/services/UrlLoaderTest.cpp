/*
 * Tests an asynchronous URL loader against a local HTTP server. fetched() turns each callback into
 * a blocking call through a promise, which also shows whether a fetch is answered once, since a
 * second set_value throws. The tests check that a body comes for any status, that failures answer
 * nothing, and that ending the loader still answers the fetches still in flight.
 */
#include "services/UrlLoader.h"

#include "LocalHttpServer.h"

#include <future>
#include <gtest/gtest.h>

using namespace zentu;

namespace {

std::optional<std::string> fetched(UrlLoader& loader, std::string const& url)
{
    // Held by shared pointer so that the callback keeps the promise alive even after a timeout has
    // returned.
    auto answered = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answered->get_future();
    loader.fetch(url, [answered](std::optional<std::string> body) { answered->set_value(std::move(body)); });
    if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return std::string("(no answer)");
    return future.get();
}

}

TEST(UrlLoader, AnswersEveryFetchExactlyOnce)
{
    test::LocalHttpServer server({
        { "/text", { 200, "hi there" } },
        { "/missing", { 404, "not here" } },
        { "/bytes", { 200, std::string("\xff\xfe\x00", 3) } },
    });
    UrlLoader loader;
    EXPECT_EQ(fetched(loader, server.url("/text")), std::optional<std::string>("hi there"));
    // The body comes whatever the status, bytes as they are.
    EXPECT_EQ(fetched(loader, server.url("/missing")), std::optional<std::string>("not here"));
    EXPECT_EQ(fetched(loader, server.url("/bytes")), std::optional<std::string>(std::string("\xff\xfe\x00", 3)));
    // Failures answer nothing.
    EXPECT_EQ(fetched(loader, "not a url"), std::nullopt);
    EXPECT_EQ(fetched(loader, "http://127.0.0.1:1/"), std::nullopt);
}

TEST(UrlLoader, EndingTheLoaderAnswersWhatIsInFlight)
{
    auto answers = std::make_shared<std::atomic<int>>(0);
    {
        UrlLoader loader;
        // A port nobody answers on quickly is not needed: ending at once
        // cancels whatever has not finished.
        for (int i = 0; i < 5; ++i)
            loader.fetch("http://127.0.0.1:1/", [answers](std::optional<std::string>) { ++*answers; });
    }
    // By the time the loader is destroyed, every callback has run, one count each.
    EXPECT_EQ(answers->load(), 5);
}
