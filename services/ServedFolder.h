#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zentu {

// The files of one folder as plain HTTP GET requests get them: read-only,
// and nothing outside the folder whatever the path says. The WebSocket
// server answers its requests that are not handshakes with these, so that
// a phone's browser can load the remote control's page from the program
// it then talks to.
class ServedFolder {
public:
    struct Response {
        unsigned status;
        std::string content_type;
        std::string body;
    };

    // No folder: every request is answered 404.
    explicit ServedFolder(std::optional<std::filesystem::path> folder);

    // The answer to a GET of `path` (the request's path, percent-decoded,
    // as the HTTP server hands it on after resolving its dot segments).
    // "/" and a folder give its index.html. A path that is not absolute,
    // that holds a NUL or a backslash, or that has a ".." segment all the
    // same is 400; a path that resolves, through symbolic links, to
    // something outside the folder, or to nothing that is a readable
    // file, is 404.
    Response get(std::string_view path) const;

    // The Content-Type for a file name's extension (without the dot,
    // lower case); application/octet-stream for any other.
    static std::string content_type(std::string_view extension);

private:
    std::optional<std::filesystem::path> m_folder;
};

}
