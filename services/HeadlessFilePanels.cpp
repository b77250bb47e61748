/*
 * Answers the panels of a windowless run from an environment variable: each showing wraps its
 * callback in `answer`, which queues it until `start_answering` and runs it at once after that.
 */
#include "services/HeadlessFilePanels.h"

#include <cstdlib>

namespace zentu {

namespace {

std::optional<std::string> panel_answer()
{
    char const* answer = std::getenv("ZENTU_PANEL_ANSWER");
    // Unset and empty both give no answer, which the save panel passes on as a cancel.
    if (!answer || !*answer)
        return std::nullopt;
    return std::string(answer);
}

}

void HeadlessFilePanels::show_save_panel(SaveOptions const&, std::function<void(std::optional<std::string>)> done)
{
    answer([done = std::move(done)] { done(panel_answer()); });
}

void HeadlessFilePanels::show_open_panel(OpenOptions const&, std::function<void(std::vector<std::string>)> done)
{
    answer([done = std::move(done)] {
        std::vector<std::string> paths;
        // No answer yields an empty list, the open panel's cancel; an answer yields exactly one
        // path.
        if (auto answer = panel_answer())
            paths.push_back(std::move(*answer));
        done(std::move(paths));
    });
}

void HeadlessFilePanels::start_answering()
{
    // Set before the queue runs, so a panel shown from a waiting answer is answered at once
    // instead of being queued behind it.
    m_answering = true;
    // An answer may show another panel, which is then answered at once.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& answer : waiting)
        answer();
}

void HeadlessFilePanels::answer(std::function<void()> answer)
{
    if (m_answering)
        answer();
    else
        m_waiting.push_back(std::move(answer));
}

}
