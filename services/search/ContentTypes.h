#pragma once

#include "services/search/AttributeValue.h"

#include <string>
#include <string_view>

namespace zentu {

// What the index says about the kind of a file: its type identifier
// ("public.mpeg-4"), the identifiers it conforms to, most specific first
// ("public.mpeg-4", "public.movie", "public.audiovisual-content", ...,
// "public.item"), and the readable kind ("MPEG-4 video"). One record per
// media type, shared by every item of that type and never freed.
struct ContentType {
    std::string media_type;  // the MIME type it was made from
    AttributeValue identifier { AttributeValue::text({}) };
    AttributeValue tree { AttributeValue::texts({}) };
    AttributeValue kind { AttributeValue::text({}) };

    bool conforms_to(TextView identifier) const;
    bool is_media() const;  // audio, video or image: worth asking the media extractor
};

// The type of a file, guessed from its name alone (reading it would cost
// more than the stat an unchanged file is allowed).
ContentType const& content_type_for_name(std::string_view file_name);
ContentType const& folder_content_type();
ContentType const& content_type_for_media_type(std::string const& media_type);

}
