#pragma once

#include <filesystem>
#include <memory>
#include <optional>

namespace zentu {

class FilePanels;
class Interpretation;

struct ServiceSettings {
    // The save and open panels; without them, headless panels that answer
    // at once (see HeadlessFilePanels).
    std::shared_ptr<FilePanels> panels;
    // Where the application's resources are; none: there are none.
    std::optional<std::filesystem::path> resources_folder;
};

// Binds the service libraries every program finds: "date", "files" and
// "math" as globals, "strings" and "regex" as members of the core object.
// Called right after the interpreter's global context is made.
void bind_service_libraries(Interpretation& interpretation, ServiceSettings settings = {});

}
