#pragma once

namespace zentu {

// A frame in points, relative to the parent box's view; y grows downwards.
struct Rect {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };

    bool operator==(Rect const&) const = default;
};

}
