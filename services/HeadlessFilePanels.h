#pragma once

#include "services/FilePanels.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zentu {

// The panels of a run without a window: each one is answered with the path
// in the environment variable ZENTU_PANEL_ANSWER, read at each showing, and
// cancelled when that is unset or empty. As with a person at the screen, no
// panel is answered while the program is still starting: panels shown
// before `start_answering` wait for it.
class HeadlessFilePanels final : public FilePanels {
public:
    void show_save_panel(SaveOptions const& options, std::function<void(std::optional<std::string>)> done) override;
    void show_open_panel(OpenOptions const& options, std::function<void(std::vector<std::string>)> done) override;
    // On the main thread: answers the waiting panels, in the order shown,
    // and from now on every panel at once.
    void start_answering();

private:
    void answer(std::function<void()> answer);

    bool m_answering { false };
    std::vector<std::function<void()>> m_waiting;
};

}
