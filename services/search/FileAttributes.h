#pragma once

#include "services/search/IndexedItem.h"

#include <optional>
#include <string>

namespace zentu {

// What a file carries beside its contents, read when the index meets it:
//
//   the desktop's extended attributes     user.xdg.comment → FinderComment,
//     user.xdg.origin.url and user.xdg.referrer.url → WhereFroms,
//     user.xdg.language → Languages, user.xdg.creator → Creator,
//     user.xdg.publisher → Publishers, user.baloo.rating (0 to 10) →
//     StarRating (0 to 5), and the Dublin Core set user.dublincore.* →
//     Creator, Subject, Description, Contributors, Publishers, Rights,
//     Coverage, Languages, OriginalSource
//   the desktop's recently-used list      LastUsedDate
//
// Nothing for a file that has none of them.
MediaAttributes read_file_attributes(std::string const& path);

// When the desktop's recently-used list ($XDG_DATA_HOME/recently-used.xbel)
// says the file at `path` was last used, in seconds since 1970; nothing when
// it does not name the file. The list is read again when it changes.
std::optional<double> last_used_date(std::string const& path);

}
